import QtQuick
import QtQuick.Controls.Basic as Basic
import Vesh.Kit

// One row of a settings card: optional icon tile, title and detail, switch.
Item {
    id: root
    property string title: ""
    property string detail: ""
    property string icon: ""
    property color iconColor: Theme.current.ink
    property bool isOn: false
    signal toggled(bool on)

    implicitWidth: (icon !== "" ? 42 : 0) + texts.implicitWidth + 16 + toggle.width
    implicitHeight: Math.max(texts.implicitHeight, toggle.height, icon !== "" ? 30 : 0) + 14

    Rectangle {
        id: tile
        visible: root.icon !== ""
        anchors.verticalCenter: parent.verticalCenter
        width: 30; height: 30; radius: 8
        color: Qt.alpha(root.iconColor, 0.12)
        SymbolIcon {
            anchors.centerIn: parent
            name: root.icon
            color: root.iconColor
            size: 13
        }
    }

    Column {
        id: texts
        anchors.verticalCenter: parent.verticalCenter
        x: root.icon !== "" ? tile.width + 12 : 0
        width: Math.max(0, toggle.x - 16 - x)
        spacing: 3
        Text {
            objectName: "title"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            font: Theme.font(13.5)
            color: Theme.current.ink
            elide: Text.ElideRight
        }
        Text {
            objectName: "detail"
            visible: root.detail !== ""
            width: parent.width
            text: root.detail
            textFormat: Text.PlainText
            font: Theme.caption
            color: Theme.current.muted
            wrapMode: Text.Wrap
        }
    }

    Basic.Switch {
        id: toggle
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 32; height: 18
        checked: root.isOn
        onToggled: root.toggled(checked)
        padding: 0
        indicator: Rectangle {
            width: 32; height: 18; radius: 9
            color: toggle.checked ? Theme.current.toggle : Theme.current.track
            Rectangle {
                x: toggle.checked ? parent.width - width - 2 : 2
                anchors.verticalCenter: parent.verticalCenter
                width: 14; height: 14; radius: 7
                color: Theme.card
                Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
            }
        }
        contentItem: Item {}
    }
}
