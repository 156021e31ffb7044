import QtQuick
import Vesh.Kit

// The filled capsule of a main action.
KitButton {
    kind: ButtonKind.Primary
    labelWeight: Font.DemiBold
}
