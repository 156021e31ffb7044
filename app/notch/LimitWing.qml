import QtQuick
import Vesh.Kit
import Vesh.Notch

// One five-hour limit: the agent's mark, "5h", the share used in its
// threshold colour and the time to the reset. Never wraps.
Row {
    id: root
    property string brand: "claude"  // "claude" or "codex"
    property var window: null         // the model's LimitWindow; null: none
    property date now: new Date()
    property string tip: ""
    readonly property var look: NotchHeaderRules.wing(window, now)

    spacing: 5

    AgentMark {
        anchors.verticalCenter: parent.verticalCenter
        brand: root.brand
        size: 13
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: "5h"
        textFormat: Text.PlainText
        font: Theme.mono(11, Font.DemiBold)
        color: Theme.notchText
        opacity: 0.9
    }
    Text {
        objectName: "wingPercent"
        anchors.verticalCenter: parent.verticalCenter
        text: root.look.percent
        textFormat: Text.PlainText
        font: Theme.mono(11, Font.DemiBold)
        color: root.look.color
    }
    Text {
        objectName: "wingLeft"
        anchors.verticalCenter: parent.verticalCenter
        text: root.look.left
        textFormat: Text.PlainText
        font: Theme.mono(11, Font.DemiBold)
        color: Theme.notchMuted
    }

    HoverHandler { id: hover }
    PlainToolTip {
        visible: root.tip !== "" && hover.hovered
        text: root.tip
    }
}
