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

    SoftShadow {
        anchors.fill: card
        anchors.margins: -spread
        cornerRadius: 11
        blur: 12
        offsetY: 4
        color: Qt.rgba(0, 0, 0, 0.08)
    }
    Rectangle {
        id: card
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
        // Labels on the left, values on the right, at least 32 apart; two
        // columns so the widest row sets the width without a layout loop.
        Row {
            Column {
                spacing: 6
                Repeater {
                    model: root.rows
                    delegate: Row {
                        required property var modelData
                        required property int index
                        spacing: 7
                        Rectangle {
                            objectName: "swatch" + index
                            anchors.verticalCenter: parent.verticalCenter
                            width: 9; height: 9; radius: 2.5
                            color: index === 0 ? root.color : "transparent"
                        }
                        Text {
                            text: modelData.label
                            textFormat: Text.PlainText
                            font: Theme.font(12)
                            color: Theme.current.muted
                        }
                    }
                }
            }
            Item { width: 32; height: 1 }
            Column {
                id: values
                spacing: 6
                Repeater {
                    model: root.rows
                    delegate: Text {
                        required property var modelData
                        required property int index
                        x: values.width - width
                        text: modelData.value
                        textFormat: Text.PlainText
                        font: Theme.font(12, index === 0 ? Font.DemiBold : Font.Normal)
                        color: index === 0 ? Theme.current.ink : Theme.current.ink2
                    }
                }
            }
        }
    }
}
