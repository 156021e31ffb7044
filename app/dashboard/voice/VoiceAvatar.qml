import QtQuick
import Vesh.Voice
import Vesh.Kit

// The narrator's avatar: drifting colour blobs on a disc, redrawn up to 30
// times a second from the time alone, a little larger while it speaks.
Item {
    id: root
    property bool speaking: false

    implicitWidth: 60
    implicitHeight: 60
    scale: speaking ? 1.05 : 1.0
    Behavior on scale { NumberAnimation { duration: 400; easing.type: Easing.InOutQuad } }

    VoiceAvatarPainter {
        id: painter
        objectName: "avatarPainter"
        width: root.width
        height: root.width
        outline: Qt.alpha(Theme.current.ink, 0.08)
    }
    SymbolIcon {
        id: wave
        objectName: "waveform"
        anchors.centerIn: painter
        anchors.verticalCenterOffset: 0
        name: "waveform"
        size: 22
        color: Qt.rgba(1, 1, 1, 0.92)
        // Pulses while speaking.
        SequentialAnimation on opacity {
            running: root.speaking
            loops: Animation.Infinite
            onRunningChanged: if (!running) wave.opacity = 1
            NumberAnimation { to: 0.45; duration: 450; easing.type: Easing.InOutQuad }
            NumberAnimation { to: 1.0; duration: 450; easing.type: Easing.InOutQuad }
        }
    }
}
