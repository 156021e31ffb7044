import QtQuick
import Vesh.Kit

// A session's status: 0 working, 1 needs you, 2 failed, 3 done; anything
// else shows as done.
Capsule {
    id: root
    property var status: undefined
    readonly property var look: Looks.pill(status, Theme.current)

    fontSize: 12
    horizontalPadding: 10
    text: look.text
    textColor: look.textColor
    color: look.background
}
