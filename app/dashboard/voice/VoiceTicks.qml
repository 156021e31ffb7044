import QtQuick
import Vesh.Voice
import Vesh.Kit

// Dots spread evenly across the width, the first and last at the edges.
Item {
    id: root
    property int count: 0

    implicitHeight: 3
    Repeater {
        model: Math.max(0, root.count)
        delegate: Rectangle {
            required property int index
            objectName: "tick"
            x: root.count > 1 ? index * (root.width - 3) / (root.count - 1) : 0
            width: 3
            height: 3
            radius: 1.5
            color: Qt.alpha(Theme.current.faint, 0.6)
        }
    }
}
