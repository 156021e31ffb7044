import QtQuick
import Vesh.Kit

// The card's buttons: primary is black on a white capsule, secondary light
// text on a faint rounded rectangle. The whole shape takes the click.
Rectangle {
    id: root
    property bool primary: false
    property alias text: label.text
    signal clicked()

    implicitHeight: 36
    radius: primary ? height / 2 : 11
    color: primary ? "#ffffff" : UpdateLook.white(area.pressed ? 0.16 : 0.10)
    opacity: primary && area.pressed ? 0.85 : 1
    border.width: primary ? 0 : 1
    border.color: UpdateLook.white(0.08)

    Text {
        id: label
        anchors.centerIn: parent
        color: root.primary ? "#000000" : UpdateLook.text
        font: Theme.font(13.5, Font.DemiBold)
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
