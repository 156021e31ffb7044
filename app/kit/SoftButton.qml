import QtQuick
import Vesh.Kit

// The white capsule of a secondary action.
KitButton {
    kind: ButtonKind.Soft
    size: 28
}
