import QtQuick
import Vesh.Kit

// One limit window: label, bar, percent left and reset time.
Item {
    id: root
    objectName: "limitRow"
    property var look  // LimitRowLook

    implicitHeight: Math.max(leftText.implicitHeight, resetText.implicitHeight)

    Text {
        id: label
        objectName: "label"
        width: 58
        anchors.verticalCenter: parent.verticalCenter
        text: root.look.label
        font: Theme.font(12.5)
        color: Theme.notchMuted
    }

    Rectangle {
        id: track
        objectName: "track"
        anchors.left: label.right
        anchors.leftMargin: 12
        anchors.right: leftText.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        height: 6
        radius: 3
        color: Qt.rgba(1, 1, 1, 0.1)

        Rectangle {
            objectName: "fill"
            height: parent.height
            radius: 3
            width: parent.width * root.look.fraction
            color: root.look.color
        }
    }

    Text {
        id: leftText
        objectName: "leftText"
        width: 70
        anchors.right: resetText.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignRight
        text: root.look.leftText
        font: Theme.mono(12.5, Font.DemiBold)
        color: Theme.notchText
    }

    Text {
        id: resetText
        objectName: "resetText"
        width: 110
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignRight
        text: root.look.resetText
        textFormat: Text.PlainText
        font: Theme.mono(12)
        color: Theme.notchMuted
    }
}
