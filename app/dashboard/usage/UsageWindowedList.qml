import QtQuick

// A list laid out at its full height inside the page's scroll view that
// makes delegates only for the rows in sight (the sessions table's rows, the
// board's cards). The caller gives the full height.
Item {
    id: root
    property alias model: view.model
    property alias delegate: view.delegate
    property real fullHeight: 0
    property alias spacing: view.spacing
    readonly property alias view: view
    // The nearest scroll view around the list; without one every row is made.
    property Item scroller: null

    implicitHeight: fullHeight
    height: implicitHeight

    Component.onCompleted: {
        for (let p = parent; p; p = p.parent) {
            if (p.contentY !== undefined && p.flickableDirection !== undefined) {
                scroller = p
                break
            }
        }
    }

    // Where the list starts in the scroll view's content; read again as the
    // view scrolls, resizes or its content changes height.
    readonly property real offset: {
        if (!scroller) return 0
        scroller.contentY; scroller.height; scroller.contentHeight; root.y; root.height
        return root.mapToItem(scroller.contentItem, 0, 0).y
    }
    readonly property real visibleTop: scroller ? Math.max(0, Math.min(height, scroller.contentY - offset)) : 0
    readonly property real visibleBottom: scroller
        ? Math.max(visibleTop, Math.min(height, scroller.contentY + scroller.height - offset)) : height

    ListView {
        id: view
        y: root.visibleTop
        width: root.width
        height: root.visibleBottom - root.visibleTop
        contentY: root.visibleTop
        interactive: false
        cacheBuffer: 0
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
    }
}
