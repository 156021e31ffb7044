import QtQuick
import Vesh.Kit
import Vesh.Usage

// A percentage change on a green or red capsule; the comparison as its help.
Rectangle {
    id: chip
    property real value: 0
    property string help: ""
    readonly property var look: UsageCards.chip(value)

    implicitWidth: content.implicitWidth + 16
    implicitHeight: 22
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: look.bad ? Theme.redSoft : Theme.greenSoft

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 3
        SymbolIcon {
            objectName: "chipArrow"
            anchors.verticalCenter: parent.verticalCenter
            name: chip.look.symbol
            size: 10
            color: chip.look.bad ? Theme.red : Theme.current.green
        }
        Text {
            objectName: "chipText"
            anchors.verticalCenter: parent.verticalCenter
            text: chip.look.text
            textFormat: Text.PlainText
            font: Theme.font(12, Font.Bold)
            color: chip.look.bad ? Theme.red : Theme.current.green
        }
    }
    HoverHandler { id: hover }
    PlainToolTip {
        visible: chip.help !== "" && hover.hovered
        text: chip.help
    }
}
