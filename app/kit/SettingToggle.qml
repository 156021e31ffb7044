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

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight + 14

    Row {
        id: row
        y: 7
        width: root.width
        spacing: 12

        Rectangle {
            visible: root.icon !== ""
            anchors.verticalCenter: parent.verticalCenter
            width: 30; height: 30; radius: 8
            color: Qt.alpha(root.iconColor, 0.12)
            Image {
                anchors.centerIn: parent
                source: root.icon === "" ? "" : "image://symbol/" + root.icon + "?color=" + root.iconColor
                sourceSize.height: 13
            }
        }

        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - toggle.width - 16 - (root.icon !== "" ? 30 + row.spacing * 2 : row.spacing)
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

        Item { width: 16 - row.spacing; height: 1 }

        Basic.Switch {
            id: toggle
            anchors.verticalCenter: parent.verticalCenter
            checked: root.isOn
            onToggled: root.toggled(checked)
            padding: 0
            indicator: Rectangle {
                implicitWidth: 32; implicitHeight: 18; radius: 9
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
}
