import QtQuick
import Vesh.Voice
import QtQuick.Controls.Basic as Basic
import Vesh.Kit

// The voice page's small slider, tinted with the accent.
Basic.Slider {
    id: root
    height: 18
    padding: 0
    background: Rectangle {
        x: root.leftPadding
        y: (root.height - height) / 2
        width: root.availableWidth
        height: 4
        radius: 2
        color: Theme.current.track
        Rectangle {
            width: root.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: Theme.current.accent
        }
    }
    handle: Rectangle {
        x: root.leftPadding + root.visualPosition * (root.availableWidth - width)
        y: (root.height - height) / 2
        width: 16
        height: 16
        radius: 8
        color: Theme.card
        border.width: 0.5
        border.color: Qt.rgba(0, 0, 0, 0.15)
    }
}
