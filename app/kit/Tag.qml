import QtQuick
import Vesh.Kit

// A small capsule label; `tint` unset gives the neutral colours.
Capsule {
    id: root
    property bool dark: false
    property var tint: undefined
    readonly property var look: Looks.tag(tint, dark, Theme.current)

    textColor: look.textColor
    color: look.background
}
