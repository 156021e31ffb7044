import QtQuick
import Vesh.Kit

// A name's initials on a rounded square of its tint.
Rectangle {
    id: root
    property string text: ""
    property color tint: Theme.current.accent
    property real size: 32

    width: size
    height: size
    radius: size * 0.28
    color: Qt.rgba(tint.r, tint.g, tint.b, tint.a * 0.13)

    Text {
        objectName: "initials"
        anchors.centerIn: parent
        text: Looks.initials(root.text)
        textFormat: Text.PlainText
        font: Theme.font(root.size * 0.38, Font.Bold)
        color: root.tint
    }
}
