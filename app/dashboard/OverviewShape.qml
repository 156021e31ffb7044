import QtQuick
import QtQuick.Shapes

// A rectangle with its own radius at each corner, filled and optionally
// stroked inside its edge.
Shape {
    id: root
    property real topLeft: 0
    property real topRight: 0
    property real bottomRight: 0
    property real bottomLeft: 0
    property color fill: "transparent"
    property color stroke: "transparent"
    property real strokeWidth: 0

    // The outline, inset by half the stroke so it stays inside.
    readonly property real inset: strokeWidth / 2
    readonly property real w: width - inset
    readonly property real h: height - inset

    antialiasing: true

    ShapePath {
        fillColor: root.fill
        strokeColor: root.strokeWidth > 0 ? root.stroke : "transparent"
        strokeWidth: root.strokeWidth > 0 ? root.strokeWidth : -1
        startX: root.inset + root.topLeft
        startY: root.inset
        PathLine { x: root.w - root.topRight; y: root.inset }
        PathArc { x: root.w; y: root.inset + root.topRight; radiusX: root.topRight; radiusY: root.topRight }
        PathLine { x: root.w; y: root.h - root.bottomRight }
        PathArc { x: root.w - root.bottomRight; y: root.h; radiusX: root.bottomRight; radiusY: root.bottomRight }
        PathLine { x: root.inset + root.bottomLeft; y: root.h }
        PathArc { x: root.inset; y: root.h - root.bottomLeft; radiusX: root.bottomLeft; radiusY: root.bottomLeft }
        PathLine { x: root.inset; y: root.inset + root.topLeft }
        PathArc { x: root.inset + root.topLeft; y: root.inset; radiusX: root.topLeft; radiusY: root.topLeft }
    }
}
