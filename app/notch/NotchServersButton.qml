import QtQuick
import Vesh.Kit

// A plain symbol button whose whole 28-point square takes clicks.
Item {
    id: root
    property string symbol: ""
    property real symbolSize: 13
    property color tint: Theme.notchText
    property string tip: ""
    readonly property alias pressed: area.pressed
    signal clicked()

    width: 28
    height: 28

    SymbolIcon {
        objectName: "symbol"
        anchors.centerIn: parent
        name: root.symbol
        size: root.symbolSize
        color: root.tint
        opacity: area.pressed ? 0.6 : 1
    }
    HoverHandler { id: hover }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: root.clicked()
    }
    PlainToolTip {
        visible: root.tip !== "" && hover.hovered
        text: root.tip
    }
}
