import QtQuick
import Vesh.Kit

// Progress rings at 0, 0.5, 1 and beyond, and initials avatars.
Rectangle {
    implicitWidth: 560
    implicitHeight: 200
    color: Theme.current.window

    Row {
        x: 24
        y: 24
        spacing: 20
        Repeater {
            model: [0, 0.5, 1, 1.7, -0.3, 0.25]
            ProgressRing {
                objectName: "ring" + index
                width: 56
                height: 56
                lineWidth: 6
                fraction: modelData
                color: Theme.current.green
            }
        }
    }
    Row {
        x: 24
        y: 110
        spacing: 14
        InitialsAvatar { objectName: "avatar"; text: "ada lovelace"; size: 40; tint: Theme.codex }
        InitialsAvatar { text: "my-cool_app.beta"; size: 40; tint: Theme.claude }
        InitialsAvatar { text: "x"; size: 28; tint: Theme.current.accent }
        InitialsAvatar { text: ""; size: 28; tint: Theme.current.muted }
    }
}
