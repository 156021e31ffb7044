import QtQuick
import Vesh.Workspace
import Vesh.Kit

// One route of an agent: icon, name and path, or "Not created" dimmed.
Item {
    id: tile
    property var route: ({})
    property color color: Theme.current.ink2
    property bool hovering: false
    readonly property bool exists: RouteChecks.exists(route.path)

    objectName: "route-" + route.path
    implicitHeight: column.implicitHeight + 20
    height: implicitHeight

    Rectangle {
        objectName: "tileHover"
        anchors.fill: parent
        radius: 12
        color: Theme.current.well
        opacity: tile.hovering && tile.exists ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }
    Column {
        id: column
        y: 10
        width: parent.width
        spacing: 7
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 44
            height: 44
            radius: 11
            color: Qt.alpha(tile.color, tile.exists ? 0.12 : 0.05)
            SymbolIcon {
                anchors.centerIn: parent
                name: tile.route.symbol
                size: 18
                color: tile.exists ? tile.color : Qt.alpha(tile.color, 0.35)
            }
        }
        Text {
            objectName: "routeName"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: tile.route.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Theme.font(13.5, Font.Medium)
            color: tile.exists ? Theme.current.ink : Qt.alpha(Theme.current.faint, 0.7)
        }
        Text {
            objectName: "routePath"
            x: 4
            width: parent.width - 8
            horizontalAlignment: Text.AlignHCenter
            text: tile.exists ? tile.route.path : "Not created"
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideMiddle
            font: Theme.font(11)
            color: tile.exists ? Theme.current.faint : Qt.alpha(Theme.current.faint, 0.6)
        }
    }
    MouseArea {
        objectName: "routeArea"
        anchors.fill: parent
        enabled: tile.exists
        hoverEnabled: true
        onContainsMouseChanged: tile.hovering = containsMouse
        onClicked: tile.route.open()
    }
}
