import QtQuick
import Vesh.Kit

// A borderless square icon button; it lights up under the pointer even
// while disabled, and has no disabled look of its own.
KitButton {
    kind: ButtonKind.Icon
    size: 24
}
