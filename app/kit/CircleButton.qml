import QtQuick
import Vesh.Kit

// A circular icon button; the symbol is 0.42 of the diameter.
KitButton {
    kind: ButtonKind.Circle
    size: 28
    filled: true
    labelSize: size * 0.42
}
