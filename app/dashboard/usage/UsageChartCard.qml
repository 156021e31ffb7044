import QtQuick
import Vesh.Kit

// The frame of the two large chart cards: a title with an optional badge, a
// headline row and a tall chart.
Card {
    id: card
    property string title: ""
    property bool hasBadge: false
    property string badge: ""
    // The headline's views, set by the card that uses this frame.
    property alias headline: headlineRow.data
    property alias chart: chartBox.data

    padding: 18

    Column {
        width: parent.width
        spacing: 14

        Item {
            width: parent.width
            height: 24
            Text {
                objectName: "chartTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: card.title
                textFormat: Text.PlainText
                font: Theme.font(15, Font.DemiBold)
                color: Theme.current.ink
            }
            Rectangle {
                objectName: "chartBadge"
                visible: card.hasBadge
                anchors.right: parent.right
                width: badgeText.implicitWidth + 20
                height: 24
                radius: 12
                color: Theme.current.well
                Text {
                    id: badgeText
                    objectName: "chartBadgeText"
                    anchors.centerIn: parent
                    text: card.badge
                    textFormat: Text.PlainText
                    font: Theme.font(12, Font.Medium)
                    color: Theme.current.ink2
                }
            }
        }
        Row {
            id: headlineRow
            spacing: 10
        }
        Item {
            id: chartBox
            width: parent.width
            height: 220 + 6
        }
    }
}
