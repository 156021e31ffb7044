import QtQuick
import Vesh.Kit
import Vesh.Model
import Vesh.Notch

// The servers tab: every dev server listening here, with open, show and stop.
Item {
    id: root
    objectName: "NotchServers"
    // The listed servers (DevServer values); the store's by default.
    property var servers: App.servers.servers

    width: parent ? parent.width : 572
    implicitHeight: rows.count === 0 ? empty.implicitHeight : list.implicitHeight
    height: implicitHeight

    ServerRowsModel {
        id: rows
        servers: root.servers
    }

    SessionCardEmpty {
        id: empty
        objectName: "serversEmpty"
        visible: rows.count === 0
        width: root.width
        icon: "server.rack"
        text: "No dev servers listening."
    }

    Rectangle {
        id: list
        objectName: "serverList"
        visible: rows.count > 0
        width: root.width
        implicitHeight: column.implicitHeight
        height: implicitHeight
        radius: 16
        color: Theme.notchCard

        Column {
            id: column
            x: 14
            width: parent.width - 28
            Repeater {
                model: rows
                delegate: NotchServersRow {
                    width: column.width
                    onOpen: App.servers.open(server)
                    onShow: rows.showInFiles(server.cwd)
                    onStop: App.servers.stop(server)
                }
            }
        }
    }
}
