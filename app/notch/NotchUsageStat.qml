import QtQuick
import Vesh.Kit

// One figure of the activity card: the value over its label.
Column {
    id: root
    property string value: ""
    property string label: ""
    property string tip: ""
    spacing: 2

    Text {
        objectName: "value"
        text: root.value
        textFormat: Text.PlainText
        font: Theme.mono(17, Font.Bold)
        color: Theme.notchText
    }
    Text {
        text: root.label
        font: Theme.font(11.5)
        color: Theme.notchMuted
    }

    HoverHandler { id: hover }
    PlainToolTip {
        visible: root.tip !== "" && hover.hovered
        text: root.tip
    }
}
