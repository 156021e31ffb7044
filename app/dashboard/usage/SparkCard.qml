import QtQuick
import Vesh.Kit
import Vesh.Usage

// A small card: a title, a rolling figure with its detail beside it, and a
// compact chart whose hovered point takes over the figure and the detail.
Card {
    id: card
    property string title: ""
    property real value: 0
    // function(number) -> text
    property var format: v => String(v)
    // [{date, value}] oldest first, and the hover text of each.
    property var points: []
    property var labels: []
    // What a card with fewer than two points draws instead.
    property var flat: []
    property real floor: 0
    // The hovered point of the chart, -1 for none.
    property int hovered: -1
    default property alias detail: detailBox.data

    readonly property int active: UsageCards.activeIndex(hovered, points.length)
    readonly property real shown: active >= 0 ? points[active].value : value
    readonly property string shownText: format(shown)

    padding: 18

    Column {
        width: parent.width
        spacing: 0

        Text {
            objectName: "sparkTitle"
            text: card.title
            textFormat: Text.PlainText
            font: Theme.font(15, Font.DemiBold)
            color: Theme.current.ink
        }
        Item { width: 1; height: 10 }
        Item {
            id: numberRow
            width: parent.width
            height: Math.max(big.implicitHeight, 1)
            // The larger figure when it leaves room for the detail.
            readonly property bool fitsLarge: big.implicitWidth + 8 + detailBox.childrenRect.width <= width

            RollingNumber {
                id: big
                objectName: "sparkNumber"
                visible: numberRow.fitsLarge
                value: card.shown
                text: card.shownText
                size: 28
            }
            RollingNumber {
                id: small
                objectName: "sparkNumberSmall"
                visible: !numberRow.fitsLarge
                anchors.baseline: big.baseline
                value: card.shown
                text: card.shownText
                size: 22
            }
            Item {
                id: overlay
                x: (numberRow.fitsLarge ? big.implicitWidth : small.implicitWidth) + 8
                width: Math.max(0, numberRow.width - x)
                height: big.implicitHeight
                Item {
                    id: detailBox
                    objectName: "sparkDetail"
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: 3
                    width: childrenRect.width
                    height: childrenRect.height
                    opacity: card.active >= 0 ? 0 : 1
                    Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
                }
                Text {
                    objectName: "sparkHoverLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: 3
                    opacity: card.active >= 0 ? 1 : 0
                    visible: opacity > 0
                    text: card.active >= 0 && card.active < card.labels.length ? card.labels[card.active] : ""
                    textFormat: Text.PlainText
                    font: Theme.font(13, Font.Medium)
                    color: Theme.current.muted
                    Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
                }
            }
        }
        Item { width: 1; height: 14 }
        TrendChart {
            id: chart
            objectName: "sparkChart"
            width: parent.width
            height: 58
            points: card.points.length >= 2 ? card.points : card.flat
            color: Theme.current.spendLine
            axes: false
            floor: card.floor
            onHoverChanged: index => card.hovered = index
        }
    }
}
