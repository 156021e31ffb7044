import QtQuick
import Vesh.Kit

// The card shown in place of a list with nothing in it: as wide as it is
// given, at least 220 high, its symbol, title and message centred.
Card {
    id: root
    property string icon: ""
    property string title: ""
    property string message: ""

    implicitWidth: 400
    padding: 18

    Item {
        width: parent.width
        height: Math.max(220, column.implicitHeight)

        Column {
            id: column
            anchors.centerIn: parent
            width: parent.width
            spacing: 8

            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 44
                height: 44 + 4
                IconSquare {
                    objectName: "iconSquare"
                    symbol: root.icon
                    style: "soft"
                    size: 44
                }
            }
            Text {
                objectName: "title"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.title
                textFormat: Text.PlainText
                font: Theme.font(15, Font.DemiBold)
                color: Theme.current.ink
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "message"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, 360)
                horizontalAlignment: Text.AlignHCenter
                text: root.message
                textFormat: Text.PlainText
                font: Theme.font(13)
                color: Theme.current.muted
                wrapMode: Text.Wrap
            }
        }
    }
}
