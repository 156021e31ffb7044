import QtQuick
import Vesh.Kit

// A month of day cells in which the user picks the first and last day of a
// range, with the range's label and length in the footer, Cancel and Apply.
Rectangle {
    id: root
    property RangeChoice choice
    readonly property alias model: cal
    // Pins today and the locale (tests and the gallery); empty for the user's.
    property alias today: cal.today
    property alias localeName: cal.localeName
    readonly property real cellWidth: 36
    readonly property real cellHeight: 32

    implicitWidth: cellWidth * 7 + 32
    implicitHeight: column.implicitHeight + 32
    width: implicitWidth
    color: Theme.card

    RangeCalendarModel { id: cal; choice: root.choice }

    // The footer's buttons from the keyboard.
    Keys.onReturnPressed: if (cal.canApply) cal.apply()
    Keys.onEnterPressed: if (cal.canApply) cal.apply()
    Keys.onEscapePressed: cal.cancel()

    Column {
        id: column
        x: 16; y: 16
        width: root.cellWidth * 7
        spacing: 12

        Item {
            width: parent.width
            height: 28
            Text {
                objectName: "monthTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: cal.title
                textFormat: Text.PlainText
                font: Theme.font(14, Font.DemiBold)
                color: Theme.current.ink
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                IconButton {
                    objectName: "previousMonth"
                    size: 28
                    symbol: "chevron.left"
                    onClicked: cal.shift(-1)
                }
                IconButton {
                    objectName: "nextMonth"
                    size: 28
                    symbol: "chevron.right"
                    enabled: cal.nextEnabled
                    onClicked: cal.shift(1)
                }
            }
        }

        Column {
            spacing: 4
            Row {
                Repeater {
                    model: cal.weekdays
                    delegate: Text {
                        required property string modelData
                        width: root.cellWidth
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData
                        textFormat: Text.PlainText
                        font: Theme.font(11, Font.DemiBold)
                        color: Theme.current.faint
                    }
                }
            }
            Grid {
                objectName: "days"
                columns: 7
                rowSpacing: 4
                Repeater {
                    // By count, so a change of state updates cells in place.
                    model: cal.cells.length
                    delegate: CalendarDay {
                        required property int index
                        objectName: "day" + index
                        cell: cal.cells[index]
                        width: root.cellWidth
                        height: root.cellHeight
                        onPicked: cal.pick(index)
                        onPointerEntered: cal.enter(index)
                        onPointerLeft: cal.leave(index)
                    }
                }
            }
        }

        Rectangle { width: parent.width; height: 1; color: Theme.current.line }

        Item {
            width: parent.width
            height: Math.max(footerText.implicitHeight, 28)
            Column {
                id: footerText
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                Text {
                    objectName: "rangeLabel"
                    visible: cal.hasStart
                    text: cal.rangeLabel
                    textFormat: Text.PlainText
                    font: Theme.font(13, Font.DemiBold)
                    color: Theme.current.ink
                }
                Text {
                    objectName: "footerDetail"
                    text: cal.detail
                    textFormat: Text.PlainText
                    font: cal.hasStart ? Theme.font(11.5) : Theme.font(13, Font.Medium)
                    color: Theme.current.muted
                }
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                SoftButton {
                    objectName: "cancel"
                    size: 28
                    text: qsTr("Cancel")
                    onClicked: cal.cancel()
                }
                PrimaryButton {
                    objectName: "apply"
                    size: 28
                    color: Theme.current.ink
                    text: qsTr("Apply")
                    enabled: cal.canApply
                    onClicked: cal.apply()
                }
            }
        }
    }
}
