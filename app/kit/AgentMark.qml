import QtQuick
import Vesh.Kit

// A coding agent's mark: a tile with its logo. `brand` is the raw value
// ("claude", "codex", "gemini", "cursor", "opencode", "other").
Item {
    id: root
    property string brand: "other"
    property real size: 20
    readonly property var look: Brands.mark(brand, Theme.current)

    width: size
    height: size

    Rectangle {
        objectName: "markTile"
        anchors.fill: parent
        radius: root.size * root.look.radiusFactor
        color: root.look.tile
        border.width: root.look.border ? 0.5 : 0
        border.color: Qt.rgba(0, 0, 0, 0.08)
    }
    Image {
        objectName: "markLogo"
        visible: root.look.asset !== ""
        anchors.centerIn: parent
        width: root.size * root.look.scale
        height: width
        sourceSize: Qt.size(Math.ceil(width * 2), Math.ceil(height * 2))
        smooth: true
        mipmap: true
        source: root.look.asset === "" ? ""
              : root.look.gradientBottom.valid
                ? Symbols.markGradientUrl(root.look.asset, root.look.logoColor, root.look.gradientBottom)
                : Symbols.markUrl(root.look.asset, root.look.logoColor)
    }
    SymbolIcon {
        visible: root.look.symbol !== ""
        anchors.centerIn: parent
        name: root.look.symbol
        size: root.size * root.look.scale
        color: root.look.logoColor
    }
}
