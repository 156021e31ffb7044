import QtQuick
import Vesh.Settings
import QtQuick.Controls.Basic as Basic
import Vesh.Kit

// The on/off control of every setting. It always shows `isOn`: after a turn
// it reads the value back, so a change that did not take shows as it is.
Basic.Switch {
    id: root
    property bool isOn: false
    signal turned(bool on)

    objectName: "settingsSwitch"

    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    width: 32
    height: 18
    padding: 0
    checked: isOn
    onToggled: {
        root.turned(checked)
        checked = Qt.binding(() => root.isOn)
    }
    indicator: Rectangle {
        width: 32
        height: 18
        radius: 9
        color: root.checked ? Theme.current.toggle : Theme.current.track
        Rectangle {
            x: root.checked ? parent.width - width - 2 : 2
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            radius: 7
            color: Theme.card
            Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
        }
    }
    contentItem: Item {}
}
