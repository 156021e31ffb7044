import QtQuick
import Vesh.Kit
import Vesh.Model
import Vesh.Usage

// The live sessions and the last day's finished ones in three columns by
// status.
Item {
    id: page
    objectName: "BoardPage"
    readonly property alias board: board

    implicitHeight: columns.height
    height: implicitHeight

    BoardModel {
        id: board
        app: App
    }

    Row {
        id: columns
        width: page.width
        spacing: 14
        readonly property real columnWidth: (width - 2 * spacing) / 3
        height: Math.max(working.height, needsYou.height, done.height)

        BoardColumn {
            id: working
            objectName: "workingColumn"
            width: columns.columnWidth
            title: "Working"
            tint: Theme.current.green
            cards: board.workingCards
            count: board.workingCount
            board: board
        }
        BoardColumn {
            id: needsYou
            objectName: "needsYouColumn"
            width: columns.columnWidth
            title: "Needs you"
            tint: Theme.orange
            cards: board.needsYouCards
            count: board.needsYouCount
            board: board
        }
        BoardColumn {
            id: done
            objectName: "doneColumn"
            width: columns.columnWidth
            title: "Done"
            tint: Theme.current.blue
            cards: board.doneCards
            count: board.doneCount
            board: board
        }
    }
}
