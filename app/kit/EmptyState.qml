import QtQuick
import Vesh.Kit

// The card shown in place of a list with nothing in it.
Rectangle {
    id: root
    property string icon: ""
    property string title: ""
    property string message: ""

    implicitWidth: 400
    implicitHeight: Math.max(220, column.implicitHeight) + 36
    radius: 14
    color: Theme.card
    border.width: 1
    border.color: Theme.current.line

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(root.width - 36, 360)
        spacing: 8

        Item {
            width: parent.width
            height: 44 + 4
            Rectangle {
                objectName: "iconSquare"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 44; height: 44; radius: 12
                color: Theme.current.well
                Image {
                    anchors.centerIn: parent
                    source: root.icon === "" ? "" : "image://symbol/" + root.icon + "?color=" + Theme.current.ink
                    sourceSize.height: 19
                }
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
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.message
            textFormat: Text.PlainText
            font: Theme.font(13)
            color: Theme.current.muted
            wrapMode: Text.Wrap
        }
    }
}
