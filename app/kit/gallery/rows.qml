import QtQuick
import Vesh.Kit

// Rolling numbers, spoken rows of each kind (one playing, one not played) and
// an empty state.
Rectangle {
    implicitWidth: 640
    implicitHeight: 630
    color: Theme.current.window

    Row {
        x: 24; y: 20
        spacing: 28
        RollingNumber { objectName: "rolling"; value: 1234.5; text: "$1,234.50"; size: 32 }
        RollingNumber { value: 98000; text: "98K"; size: 32 }
    }
    Rectangle {
        id: rowsCard
        x: 24; y: 80; width: 592; height: rows.height + 20; radius: 18; color: Theme.card
        Column {
            id: rows
            x: 16; y: 10; width: parent.width - 32
            SpokenRow { width: parent.width; kind: "Approval"; text: "Claude wants to run npm test in web."; sessionName: "web"; at: new Date(2025, 2, 14, 15, 42) }
            SpokenRow { width: parent.width; kind: "Summary"; playing: true; text: "Finished: the parser now reads <b>nested</b> lists, and the tests pass."; sessionName: "parser"; at: new Date(2025, 2, 14, 15, 50) }
            SpokenRow { width: parent.width; kind: "StopFailure"; text: "Stopped: the build failed."; sessionName: "Session"; at: new Date(2025, 2, 14, 16, 2) }
            SpokenRow { width: parent.width; kind: "Summary"; played: false; text: "Finished: the docs build again."; sessionName: "docs"; at: new Date(2025, 2, 14, 16, 9) }
        }
    }
    EmptyState {
        objectName: "emptyState"
        x: 24; y: rowsCard.y + rowsCard.height + 20; width: 592
        icon: "server.rack"
        title: "No dev servers running"
        message: "Start one (npm run dev, vite, uvicorn…) and it appears here within a few seconds."
    }
}
