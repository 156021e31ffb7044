pragma Singleton
import QtQuick

// The update card's fixed colours: it draws in a dark scheme of its own,
// whatever the dashboard's palette.
QtObject {
    readonly property color text: "#ffffff"
    // The card's ground: a dark glass where it blends, solid where it cannot.
    readonly property color glass: Qt.rgba(30 / 255, 30 / 255, 33 / 255, 0.86)
    readonly property color opaqueGround: "#1e1e21"
    readonly property color border: Qt.rgba(1, 1, 1, 0.14)

    function white(opacity) { return Qt.rgba(1, 1, 1, opacity) }
}
