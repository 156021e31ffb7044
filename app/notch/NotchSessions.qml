import QtQuick
import Vesh.Kit
import Vesh.Model
import Vesh.Notch

// The sessions tab: one card per live session in the engine's order, or the
// empty state. Cards are made only for the part of the list in sight, so a
// burst of hundreds of sessions lays out a screenful.
Item {
    id: root
    objectName: "NotchSessions"
    readonly property alias cards: cards
    // True in the notch card, where the list scrolls itself (the page around
    // it then stands still); false where it stacks at its full height.
    property bool scrolls: false
    // How much of the list's foot lies under the card's fade and tab bar.
    property real hiddenFoot: 66

    // Brings the card the approval keys answer (the one with the key hints)
    // whole into the part of the list above its hidden foot, and keeps it
    // there while the rows around it are still being made and measured
    // (which a loaded machine can stretch over many frames), until the user
    // moves the list or followsHinted is cleared.
    property bool followsHinted: false
    function revealHinted() {
        const row = cards.hintedRow()
        followsHinted = row >= 0 && scrolls
        if (!followsHinted) return
        list.positionViewAtIndex(row, ListView.Contain)
        reveal(list.itemAtIndex(row))
    }
    function rowsSettled() {
        if (followsHinted) Qt.callLater(revealHinted)
    }
    // Brings a card whole into that part of the list.
    function reveal(target) {
        if (!target || target.height <= 0 || !scrolls) return
        list.forceLayout()  // the rows below a card that just grew
        const origin = list.originY
        list.contentY = origin + PageScroll.reveal(list.contentY - origin, list.height - hiddenFoot, target.y - origin,
                                                   target.height, list.contentHeight + list.bottomMargin - hiddenFoot)
    }

    implicitWidth: 572
    implicitHeight: cards.count === 0 ? empty.implicitHeight : list.contentHeight

    SessionCards {
        id: cards
        app: App
    }

    SessionCardEmpty {
        id: empty
        objectName: "sessionsEmpty"
        visible: cards.count === 0
        width: parent.width
        icon: "moon.zzz"
        text: cards.emptyText
    }

    ListView {
        id: list
        objectName: root.scrolls ? "notchPage" : "sessionList"
        visible: cards.count > 0
        width: parent.width
        height: root.scrolls ? root.height : contentHeight
        interactive: root.scrolls
        // The last card can scroll up out of the fade.
        bottomMargin: root.scrolls ? root.hiddenFoot : 0
        boundsBehavior: Flickable.StopAtBounds
        spacing: 10
        model: cards
        onMovementStarted: root.followsHinted = false
        onHeightChanged: root.rowsSettled()
        onContentHeightChanged: root.rowsSettled()
        onOriginYChanged: root.rowsSettled()
        delegate: SessionCard {
            id: row
            width: list.width
            cardList: cards
            room: root.scrolls ? list.height - root.hiddenFoot : Infinity
            // An opened subject grows the card over the next layouts: its
            // answers are kept in sight as it does.
            onOpenedChanged: if (opened) root.reveal(row)
            onHeightChanged: if (opened) root.reveal(row); else if (showsShortcuts) root.rowsSettled()
            onYChanged: if (showsShortcuts) root.rowsSettled()
        }
    }
}
