import QtQuick
import Vesh.Kit
import Vesh.Notch

// The header's refresh arrow: one clockwise turn per tap and one whenever a
// refresh starts; a turn asked for mid-turn retargets the running one.
Item {
    id: root
    property bool spinning: false
    readonly property alias turns: turns.turns
    signal tapped()

    implicitWidth: 24
    implicitHeight: 24

    RefreshTurns {
        id: turns
        spinning: root.spinning
    }

    SymbolIcon {
        objectName: "refreshArrow"
        anchors.centerIn: parent
        name: "arrow.clockwise"
        size: 12
        color: Theme.notchMuted
        rotation: turns.turns * 360
        Behavior on rotation {
            NumberAnimation { duration: 700; easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
        }
    }

    MouseArea {
        id: area
        objectName: "refreshArea"
        anchors.fill: parent
        hoverEnabled: true
        containmentMask: QtObject {
            function contains(point: point): bool {
                const dx = point.x - root.width / 2, dy = point.y - root.height / 2
                return dx * dx + dy * dy <= root.width * root.width / 4
            }
        }
        onClicked: {
            turns.tap()
            root.tapped()
        }
    }

    PlainToolTip {
        visible: area.containsMouse
        text: "Refresh"
    }
}
