import QtQuick
import Vesh.Kit

// One agent's card: the header toggles it; open, it shows a tile per location.
Rectangle {
    id: root
    objectName: "routeCard"
    required property string brand
    required property string name  // the agent's display name
    required property bool expanded
    required property var tiles    // RouteTile; empty while closed
    property color tint: Theme.notchMuted
    signal toggle()
    signal openRoute(string path)

    height: content.implicitHeight + 28
    radius: 16
    color: Theme.notchCard
    clip: true
    Behavior on height { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }

    Column {
        id: content
        x: 14; y: 14
        width: parent.width - 28
        spacing: 12

        Item {
            id: header
            objectName: "cardHeader"
            width: parent.width
            height: 20
            AgentMark {
                id: mark
                anchors.verticalCenter: parent.verticalCenter
                brand: root.brand
                size: 20
            }
            Text {
                objectName: "agentName"
                anchors.left: mark.right
                anchors.leftMargin: 9
                anchors.verticalCenter: parent.verticalCenter
                text: root.name
                textFormat: Text.PlainText
                font: Theme.font(14, Font.DemiBold)
                color: Theme.notchText
            }
            SymbolIcon {
                objectName: "chevron"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                name: root.expanded ? "chevron.down" : "chevron.right"
                size: 11
                color: Theme.notchMuted
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.toggle()
            }
        }

        Row {
            id: tileRow
            visible: root.expanded
            opacity: root.expanded ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
            width: parent.width
            spacing: 8
            readonly property int count: root.tiles.length
            Repeater {
                model: root.tiles
                delegate: NotchRoutesTile {
                    required property var modelData
                    width: tileRow.count > 0 ? (tileRow.width - tileRow.spacing * (tileRow.count - 1)) / tileRow.count : 0
                    tile: modelData
                    tint: root.tint
                    onClicked: root.openRoute(modelData.path)
                }
            }
        }
    }
}
