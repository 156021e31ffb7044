import QtQuick
import Vesh.Kit

// A key cap showing a keyboard shortcut.
Rectangle {
    id: root
    property alias text: label.text
    property bool dark: false
    readonly property var look: Looks.kbd(dark, Theme.current)

    implicitWidth: label.implicitWidth + 12
    implicitHeight: 18
    width: implicitWidth
    height: implicitHeight
    radius: 5
    color: look.background

    Text {
        id: label
        anchors.centerIn: parent
        textFormat: Text.PlainText
        font: Theme.font(10.5, Font.DemiBold)
        color: root.look.textColor
    }
}
