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
    property BoardCards cards: null  // the first cards, kept in place by id
    property int count: 0
    property var board  // BoardModel
    readonly property bool empty: !cards || cards.count === 0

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
            visible: column.empty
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
            visible: !column.empty
            width: parent.width
            model: column.cards
            spacing: 10
            fullHeight: column.cards ? column.cards.fullHeight : 0
            delegate: BoardCard {
                width: content.width
                board: column.board
            }
        }
    }
}
