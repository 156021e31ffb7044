import QtQuick
import Vesh.Kit

// A symbol in a rounded square; style is "solid", "soft", "onDark" or "circle".
Rectangle {
    id: root
    property string symbol: ""
    property string style: "soft"
    property real size: 26
    readonly property var look: Looks.iconSquare(style, size, Theme.current)

    width: size
    height: size
    radius: look.radius
    color: look.background

    SymbolIcon {
        anchors.centerIn: parent
        name: root.symbol
        size: root.size * 0.48
        color: root.look.symbolColor
    }
}
