import QtQuick
import Vesh.Kit

// One location: a tinted folder with the location's glyph, and its name.
// Dimmed and deaf when nothing is there; the path is its tooltip either way.
Rectangle {
    id: root
    objectName: "routeTile"
    property var tile  // RouteTile
    property color tint: Theme.notchMuted
    readonly property bool exists: tile.exists
    signal clicked()

    implicitHeight: column.implicitHeight + 20
    height: implicitHeight
    radius: 11
    color: Qt.rgba(1, 1, 1, exists ? 0.06 : 0.03)

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 6
        Item {
            objectName: "folder"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 22; height: 22
            opacity: root.exists ? 1 : 0.35
            SymbolIcon {
                anchors.centerIn: parent
                name: "folder.fill"
                size: 22
                color: root.tint
            }
            SymbolIcon {
                anchors.centerIn: parent
                anchors.verticalCenterOffset: 2
                name: root.tile.symbol
                size: 8
                color: "white"
            }
        }
        Text {
            objectName: "tileName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.tile.name
            textFormat: Text.PlainText
            font: Theme.font(12, Font.Medium)
            color: root.exists ? "white" : Theme.notchMuted
        }
    }

    HoverHandler { id: hover }
    MouseArea {
        anchors.fill: parent
        enabled: root.exists
        onClicked: root.clicked()
    }
    PlainToolTip {
        objectName: "tileTip"
        visible: hover.hovered
        text: root.tile.path
    }
}
