// The dev servers listening on this computer, one card each. The list is the
// store's; the page lists again when it comes on screen, every few seconds
// while it is shown, and once more when it goes. While the pointer is over
// the cards they keep their places (a new listing only refreshes what they
// show); the newest listing is laid out when the pointer leaves.
import QtQuick
import Vesh.Workspace
import Vesh.Kit
import Vesh.Model

Item {
    id: page
    objectName: "ServersPage"
    readonly property var servers: App.servers.servers
    // Adaptive columns: at least 300 wide, 16 apart.
    readonly property int columns: Math.max(1, Math.floor((width + 16) / (300 + 16)))
    // The cards shown, which the sidebar's badge counts.
    readonly property int shownServers: rows.count

    implicitWidth: 900
    implicitHeight: rows.count === 0 ? empty.implicitHeight : grid.implicitHeight

    ServerRowsModel {
        id: rows
        objectName: "serverRows"
        servers: page.servers
        held: gridHover.hovered
    }

    ServersRefresher {
        objectName: "refresher"
        store: App.servers
        active: true
    }

    EmptyState {
        id: empty
        objectName: "serversEmpty"
        visible: rows.count === 0
        width: page.width
        icon: "server.rack"
        title: "No dev servers running"
        message: "Start one (npm run dev, vite, uvicorn…) and it appears here within a few seconds."
    }

    Grid {
        id: grid
        objectName: "serverGrid"
        visible: rows.count > 0
        width: page.width
        columns: page.columns
        columnSpacing: 16
        rowSpacing: 16
        HoverHandler { id: gridHover }
        Repeater {
            // Keyed by process and port: a listing that only moves uptimes
            // keeps the cards, so hover and a click in progress stay put.
            model: rows
            delegate: ServersCard {
                required server
                width: (page.width - (page.columns - 1) * 16) / page.columns
                // The card goes at once, held or not; the store signals the
                // process only while it still listens on that port.
                onStop: (pid, port) => {
                    const shown = rows.shown(pid, port)
                    rows.drop(pid)
                    if (shown !== undefined) App.servers.stop(shown)
                }
            }
        }
    }
}
