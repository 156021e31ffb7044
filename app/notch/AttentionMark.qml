import QtQuick
import Vesh.Kit
import Vesh.Notch

// An orange exclamation mark whose ring swells and fades every 5.04 s while
// the mark is shown; each showing starts with the ring small and bright.
Item {
    id: root
    // Seconds into the ring's cycle for a still picture; NaN: the live loop.
    property real fixedPhase: NaN
    property real phase: 0
    readonly property real ringPhase: isNaN(fixedPhase) ? phase : fixedPhase

    implicitWidth: 20
    implicitHeight: 20

    NumberAnimation on phase {
        from: 0
        to: AttentionRing.cycle
        duration: AttentionRing.cycle * 1000
        loops: Animation.Infinite
        running: root.visible && isNaN(root.fixedPhase)
    }

    Rectangle {
        objectName: "ring"
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 1.5
        border.color: Theme.orange
        scale: AttentionRing.scaleAt(root.ringPhase)
        opacity: AttentionRing.opacityAt(root.ringPhase)
    }

    SymbolIcon {
        anchors.centerIn: parent
        name: "exclamationmark"
        size: 14
        color: Theme.orange
    }
}
