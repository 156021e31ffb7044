import QtQuick
import Vesh.Kit

// One agent's limit card: its mark and name, then the five-hour and weekly rows.
Rectangle {
    id: root
    property string brand: "claude"
    property string title: ""
    property var rows: []  // LimitRowLook
    property string tip: ""

    height: visible ? content.implicitHeight + 28 : 0
    radius: 16
    color: Theme.notchCard

    HoverHandler { id: hover }
    PlainToolTip {
        visible: root.tip !== "" && hover.hovered
        text: root.tip
    }

    Column {
        id: content
        x: 14; y: 14
        width: parent.width - 28
        spacing: 12

        Item {
            width: parent.width
            height: 20
            AgentMark {
                id: mark
                anchors.verticalCenter: parent.verticalCenter
                brand: root.brand
                size: 20
            }
            Text {
                anchors.left: mark.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                font: Theme.font(14, Font.DemiBold)
                color: Theme.notchText
            }
            Text {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "Resets"
                font: Theme.font(11.5)
                color: Theme.notchMuted
            }
        }

        Repeater {
            model: root.rows
            delegate: NotchUsageRow {
                required property var modelData
                width: content.width
                look: modelData
            }
        }
    }
}
