// The dev servers listening on this computer, one card each. The list is the
// store's; the page lists again when it comes on screen, every few seconds
// while it is shown, and once more when it goes.
import QtQuick
import Vesh.Workspace
import Vesh.Kit
import Vesh.Model
import Vesh.Notch

Item {
    id: page
    objectName: "ServersPage"
    readonly property var servers: App.servers.servers
    // Adaptive columns: at least 300 wide, 16 apart.
    readonly property int columns: Math.max(1, Math.floor((width + 16) / (300 + 16)))

    implicitWidth: 900
    implicitHeight: servers.length === 0 ? empty.implicitHeight : grid.implicitHeight

    ServersRefresher {
        objectName: "refresher"
        store: App.servers
        active: true
    }

    EmptyState {
        id: empty
        objectName: "serversEmpty"
        visible: page.servers.length === 0
        width: page.width
        icon: "server.rack"
        title: "No dev servers running"
        message: "Start one (npm run dev, vite, uvicorn…) and it appears here within a few seconds."
    }

    Grid {
        id: grid
        visible: page.servers.length > 0
        width: page.width
        columns: page.columns
        columnSpacing: 16
        rowSpacing: 16
        Repeater {
            // Keyed by process and port: a listing that only moves uptimes
            // keeps the cards, so hover and a click in progress stay put.
            model: ServerRowsModel { servers: page.servers }
            delegate: ServersCard {
                required server
                width: (page.width - (page.columns - 1) * 16) / page.columns
            }
        }
    }
}
