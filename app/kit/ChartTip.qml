import QtQuick
import Vesh.Kit

// The small card beside a hovered chart point: a title and rows of label
// and value; the first row carries the series swatch and a semibold value.
Item {
    id: root
    property string title: ""
    // [{label, value}], in display order.
    property var rows: []
    property color color: Theme.current.ink

    implicitWidth: column.implicitWidth + 24
    implicitHeight: column.implicitHeight + 20

    Rectangle { // shadow: black 0.08, 4 down
        x: 0; y: 4
        width: parent.width; height: parent.height
        radius: 11
        color: Qt.rgba(0, 0, 0, 0.08)
    }
    Rectangle {
        anchors.fill: parent
        radius: 11
        color: Theme.card
        border.width: 1
        border.color: Theme.current.line
    }

    Column {
        id: column
        x: 12; y: 10
        spacing: 6
        Text {
            objectName: "tipTitle"
            text: root.title
            textFormat: Text.PlainText
            font: Theme.font(12, Font.DemiBold)
            color: Theme.current.ink
        }
        Repeater {
            model: root.rows
            delegate: Row {
                id: tipRow
                required property var modelData
                required property int index
                spacing: 7
                readonly property bool main: index === 0
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 9; height: 9; radius: 2.5
                    color: tipRow.main ? root.color : "transparent"
                }
                Text {
                    id: rowLabel
                    text: tipRow.modelData.label
                    textFormat: Text.PlainText
                    font: Theme.font(12)
                    color: Theme.current.muted
                }
                Item { width: Math.max(18, column.width - 9 - 14 - rowLabel.implicitWidth - rowValue.implicitWidth); height: 1 }
                Text {
                    id: rowValue
                    text: tipRow.modelData.value
                    textFormat: Text.PlainText
                    font: Theme.mono(12, tipRow.main ? Font.DemiBold : Font.Normal)
                    color: tipRow.main ? Theme.current.ink : Theme.current.ink2
                }
            }
        }
    }
}
