import QtQuick
import QtQuick.Shapes
import Vesh.Kit
import Vesh.Usage

// One status column: its header with the full count, then its first cards,
// or a dashed "Nothing here".
Rectangle {
    id: column
    property string title: ""
    property color tint: Theme.current.green
    property var items: []
    property int count: 0
    property var board  // BoardModel

    // A card's height follows from the rows it shows.
    function cardHeight(item) { return BoardCardLayout.height(item) }
    readonly property real cardsHeight: {
        let sum = 0
        for (let i = 0; i < items.length; ++i) sum += cardHeight(items[i]) + (i > 0 ? 10 : 0)
        return sum
    }

    height: content.height + 24
    radius: 18
    color: Theme.current.column
    border.width: 1
    border.color: Theme.current.hairline

    Column {
        id: content
        x: 12
        y: 12
        width: column.width - 24
        spacing: 10

        Item {
            width: parent.width
            height: 4 + 18
            Row {
                x: 6
                y: 4
                spacing: 8
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 7; height: 7; radius: 3.5
                    color: column.tint
                }
                Text {
                    objectName: "columnTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: column.title.toUpperCase()
                    textFormat: Text.PlainText
                    font: Theme.mono(12.5, Font.DemiBold)
                    color: column.tint
                }
            }
            Text {
                objectName: "columnCount"
                anchors.right: parent.right
                anchors.rightMargin: 6
                y: 4
                text: String(column.count)
                textFormat: Text.PlainText
                font: Theme.mono(13)
                color: Theme.current.muted
            }
        }

        Item {
            objectName: "emptyColumn"
            visible: column.items.length === 0
            width: parent.width
            height: visible ? 90 : 0
            Shape {
                anchors.fill: parent
                ShapePath {
                    strokeColor: Theme.current.line
                    strokeWidth: 1
                    strokeStyle: ShapePath.DashLine
                    dashPattern: [4, 3]
                    fillColor: "transparent"
                    PathSvg { path: BoardCardLayout.roundedRect(0.5, 0.5, content.width - 1, 89, 14) }
                }
            }
            Text {
                anchors.centerIn: parent
                text: "Nothing here"
                textFormat: Text.PlainText
                font: Theme.font(13)
                color: Theme.current.faint
            }
        }

        UsageWindowedList {
            objectName: "cards"
            visible: column.items.length > 0
            width: parent.width
            model: column.items
            spacing: 10
            fullHeight: column.cardsHeight
            delegate: BoardCard {
                width: content.width
                board: column.board
            }
        }
    }
}
