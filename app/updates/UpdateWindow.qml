import QtQuick
import Vesh.Updates

// The update window: a frameless card floating above other windows, sized by
// the card. Translucent only where a compositor blends it; elsewhere the
// window is cut to the card's outline.
Window {
    id: window
    objectName: "updateWindow"

    required property UpdatePrompt card
    property bool translucent: false

    title: "Vesh Agent"
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: translucent ? "transparent" : UpdateLook.opaqueGround
    width: content.implicitWidth
    height: content.implicitHeight

    UpdateCard {
        id: content
        anchors.fill: parent
        card: window.card
        translucent: window.translucent
        focus: true
    }
}
