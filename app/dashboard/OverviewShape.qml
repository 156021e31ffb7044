import QtQuick

// A rectangle rounded at its top corners or at its bottom ones, filled and
// optionally stroked inside its edge. A rounded rectangle whose other corners
// lie past a clip, not a Shape: under the software renderer a Shape is not
// held by the clips it lies in, and the illustration's terminal, cut by the
// illustration's edge, was drawn whole below it, past the page panel.
Item {
    id: root
    property real radius: 0
    // Rounded at the top, else at the bottom.
    property bool roundTop: true
    property color fill: "transparent"
    property color stroke: "transparent"
    property real strokeWidth: 0

    clip: true

    Rectangle {
        y: root.roundTop ? 0 : -root.radius
        width: root.width
        height: root.height + root.radius
        radius: root.radius
        antialiasing: true
        color: root.fill
        border.width: root.strokeWidth
        border.color: root.stroke
    }
    // The stroke along the straight side, which the clip takes off the rectangle.
    Rectangle {
        visible: root.strokeWidth > 0
        y: root.roundTop ? root.height - root.strokeWidth : 0
        width: root.width
        height: root.strokeWidth
        color: root.stroke
    }
}
