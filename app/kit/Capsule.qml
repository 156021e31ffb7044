import QtQuick
import Vesh.Kit

// A text on a capsule, sized to its text: the shape of tags and status pills.
Rectangle {
    id: root
    property alias text: label.text
    property alias textColor: label.color
    property real fontSize: 11.5
    property real horizontalPadding: 9

    implicitWidth: label.implicitWidth + 2 * horizontalPadding
    implicitHeight: 22
    width: implicitWidth
    height: implicitHeight
    radius: height / 2

    Text {
        id: label
        objectName: "capsuleText"
        anchors.centerIn: parent
        textFormat: Text.PlainText
        font: Theme.font(root.fontSize, Font.DemiBold)
    }
}
