import QtQuick
import QtQuick.Controls.Basic as Basic
import Vesh.Kit

// A small menu drawn like the kit's cards: the card fill with a hairline
// border, rounded corners and a soft shadow. Fill it with KitMenuItem and
// KitMenuSeparator; the caller makes it in its button and places it beside,
// and the button opens or closes it with toggle().
Basic.Menu {
    id: menu
    padding: 5
    // Held inside the window, never over its edge.
    margins: 8
    // A press on its own button is left to the button, which toggles the
    // menu: closing here would let the same click open it again.
    closePolicy: Basic.Popup.CloseOnEscape | Basic.Popup.CloseOnPressOutsideParent
    font: Theme.font(13)
    function toggle() {
        if (visible) close()
        else open()
    }

    background: Item {
        implicitWidth: 200
        SoftShadow {
            anchors.fill: ground
            anchors.margins: -spread
            cornerRadius: ground.radius
            blur: 12
            offsetY: 4
            color: Qt.rgba(0, 0, 0, 0.10)
        }
        Rectangle {
            id: ground
            objectName: "menuGround"
            anchors.fill: parent
            radius: 10
            color: Theme.card
            border.width: 1
            border.color: Theme.current.line
        }
    }
}
