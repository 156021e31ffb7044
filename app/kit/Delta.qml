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
    Text {
        objectName: "deltaText"
        anchors.verticalCenter: parent.verticalCenter
        text: root.look.text
        textFormat: Text.PlainText
        font: Theme.mono(13, Font.DemiBold)
        color: root.look.color
    }
}
