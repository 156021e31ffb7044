import QtQuick
import Vesh.Kit

// A change figure that names what it compares with when hovered.
Item {
    id: root
    property real value: 0
    property string suffix: ""
    property bool invert: false
    property int decimals: 0
    property string help: ""

    implicitWidth: delta.implicitWidth
    implicitHeight: delta.implicitHeight
    width: implicitWidth
    height: implicitHeight

    Delta {
        id: delta
        objectName: "delta"
        value: root.value
        suffix: root.suffix
        invert: root.invert
        decimals: root.decimals
    }
    HoverHandler { id: hover }
    PlainToolTip {
        visible: root.help !== "" && hover.hovered
        text: root.help
    }
}
