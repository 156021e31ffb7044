import QtQuick
import Vesh.Kit

// A change figure: an arrow and the magnitude, green or red by direction.
Row {
    id: root
    property real value: 0
    property string suffix: ""
    property bool invert: false
    property int decimals: 1
    readonly property var look: Looks.delta(value, suffix, invert, decimals, Theme.current)

    spacing: 3

    SymbolIcon {
        anchors.verticalCenter: parent.verticalCenter
        name: root.look.symbol
        color: root.look.color
        size: 10.5
    }
    // The figure's digits roll when the signed value changes.
    RollingNumber {
        objectName: "deltaText"
        anchors.verticalCenter: parent.verticalCenter
        value: root.value
        text: root.look.text
        size: 13
        weight: Font.DemiBold
        kerning: 0
        color: root.look.color
    }
}
