import QtQuick
import QtQuick.Shapes
import Vesh.Kit

// A track and the share of it done, from the top, clockwise.
Item {
    id: root
    property real fraction: 0
    property real lineWidth: 4
    property color color: Theme.current.accent
    property real drawn: Looks.ringFraction(fraction)

    readonly property real radius: Math.max(0, Math.min(width, height) / 2 - lineWidth / 2)

    Behavior on drawn {
        NumberAnimation { duration: Theme.ease.duration; easing: Theme.ease.curve }
    }

    Shape {
        anchors.fill: parent
        antialiasing: true

        ShapePath {
            strokeColor: Theme.current.track
            strokeWidth: root.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            PathAngleArc {
                centerX: root.width / 2
                centerY: root.height / 2
                radiusX: root.radius
                radiusY: root.radius
                startAngle: -90
                sweepAngle: 360
            }
        }
        ShapePath {
            objectName: "ringProgress"
            strokeColor: root.drawn > 0 ? root.color : "transparent"
            strokeWidth: root.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: root.width / 2
                centerY: root.height / 2
                radiusX: root.radius
                radiusY: root.radius
                startAngle: -90
                sweepAngle: 360 * root.drawn
            }
        }
    }
}
