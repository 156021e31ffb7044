// One page in the sidebar: its symbol, title and live badge. The selected
// row's card and accent square are drawn by the sidebar, under the row. A row
// that opens something else names its own symbol and title.
import QtQuick
import Vesh.Dashboard
import Vesh.Kit

Item {
    id: root
    property int page
    property bool selected: false
    property string badge: ""
    property string symbol: Pages.symbol(page, selected)
    property string title: Pages.title(page)
    readonly property bool hovering: hover.hovered
    signal clicked()

    objectName: "sidebarRow_" + Pages.raw(page)
    height: 42

    Rectangle {
        objectName: "hoverFill"
        anchors.fill: parent
        radius: 13
        color: Qt.alpha(Theme.current.ink, 0.045)
        opacity: root.hovering && !root.selected ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }

    Item {
        id: icon
        x: 6
        width: 30
        height: 30
        anchors.verticalCenter: parent.verticalCenter
        SymbolIcon {
            anchors.centerIn: parent
            name: root.symbol
            size: 14
            color: root.selected ? "white" : Theme.current.ink2
        }
    }

    Text {
        objectName: "title"
        anchors.left: icon.right
        anchors.leftMargin: 12
        anchors.right: badgeView.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: Theme.font(14, root.selected ? Font.DemiBold : Font.Normal)
        color: root.selected ? Theme.current.accent : Theme.current.ink2
    }

    Rectangle {
        id: badgeView
        objectName: "badge"
        visible: root.badge !== ""
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: visible ? badgeText.implicitWidth + (root.selected ? 16 : 0) : 0
        height: 22
        radius: 11
        color: root.selected ? Theme.current.well : "transparent"
        Text {
            id: badgeText
            objectName: "badgeText"
            anchors.centerIn: parent
            text: root.badge
            textFormat: Text.PlainText
            font: Theme.mono(12.5, Font.DemiBold)
            color: Theme.current.muted
        }
    }

    HoverHandler { id: hover }
    MouseArea {
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
