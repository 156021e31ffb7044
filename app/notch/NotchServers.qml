import QtQuick
import Vesh.Kit
import Vesh.Model
import Vesh.Notch

// The servers tab: every dev server listening here, with open, show and stop.
// While the pointer is over the rows they keep their places (a new listing
// only refreshes what they show); the newest listing is laid out when the
// pointer leaves.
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
        objectName: "serverRows"
        servers: root.servers
        held: listHover.hovered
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
        HoverHandler { id: listHover }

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
                    // The row goes at once, held or not; the store signals
                    // the process only while it still listens on that port.
                    onStop: (pid, port) => {
                        const shown = rows.shown(pid, port)
                        rows.drop(pid)
                        if (shown !== undefined) App.servers.stop(shown)
                    }
                }
            }
        }
    }
}
