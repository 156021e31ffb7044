import QtQuick
import Vesh.Kit

// The four button styles at rest, hovered and disabled; a hover row and setting rows.
Rectangle {
    implicitWidth: 640
    implicitHeight: 330
    color: Theme.current.window

    Column {
        x: 24; y: 24
        spacing: 16
        Row {
            spacing: 12
            PrimaryButton { objectName: "primary"; text: "Apply"; size: 32 }
            PrimaryButton { objectName: "primaryHover"; text: "Apply"; size: 32; hovering: true }
            PrimaryButton { objectName: "primaryDisabled"; text: "Apply"; size: 32; enabled: false }
            PrimaryButton { text: "Open"; size: 36; color: Theme.current.bannerInk }
        }
        Row {
            spacing: 12
            SoftButton { objectName: "soft"; text: "Cancel"; size: 28 }
            SoftButton { objectName: "softHover"; text: "Cancel"; size: 28; hovering: true }
            SoftButton { objectName: "softDisabled"; text: "Cancel"; size: 28; enabled: false }
            SoftButton { text: "Remove"; size: 30; destructive: true }
        }
        Row {
            spacing: 12
            CircleButton { objectName: "circle"; symbol: "play.fill"; size: 28; labelSize: 10 }
            CircleButton { objectName: "circleHover"; symbol: "play.fill"; size: 28; labelSize: 10; hovering: true }
            CircleButton { symbol: "play.fill"; size: 28; labelSize: 10; filled: false }
            CircleButton { symbol: "pause.fill"; size: 28; labelSize: 10; enabled: false }
            IconButton { objectName: "icon"; symbol: "chevron.left"; size: 28 }
            IconButton { objectName: "iconHover"; symbol: "chevron.right"; size: 28; hovering: true }
            IconButton { symbol: "chevron.right"; size: 24; enabled: false }
        }
        HoverRow {
            width: 400; height: 32
            Text { x: 10; anchors.verticalCenter: parent.verticalCenter; text: "A table row"; font: Theme.font(13); color: Theme.current.ink }
        }
        Rectangle {
            width: 420; height: toggles.height + 16; radius: 14; color: Theme.card
            Column {
                id: toggles
                x: 14; y: 8; width: parent.width - 28
                SettingToggle { width: parent.width; title: "Mute spoken updates"; detail: "Nothing is read aloud; the history still fills."; isOn: true }
                SettingToggle { width: parent.width; title: "Answer in the notch"; icon: "hand.raised.fill"; iconColor: Theme.orange }
            }
        }
    }
}
