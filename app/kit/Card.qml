import QtQuick
import Vesh.Kit

// The white card that holds every block of a page: content padded on all
// sides, a radius of 18 whatever the padding, two soft shadows.
Item {
    id: root
    property real padding: 18
    property color fill: Theme.card
    default property alias content: body.data

    implicitWidth: body.childrenRect.width + 2 * padding
    implicitHeight: body.childrenRect.height + 2 * padding

    SoftShadow {
        id: wide
        anchors.fill: background
        anchors.margins: -spread
        cornerRadius: 18
        blur: 10
        offsetY: 3
        color: Qt.rgba(0, 0, 0, 0.035)
    }
    SoftShadow {
        anchors.fill: background
        anchors.margins: -spread
        cornerRadius: 18
        blur: 1
        offsetY: 0.5
        color: Qt.rgba(0, 0, 0, 0.03)
    }
    Rectangle {
        id: background
        objectName: "cardBackground"
        anchors.fill: parent
        radius: 18
        color: root.fill
    }
    Item {
        id: body
        x: root.padding
        y: root.padding
        width: Math.max(0, root.width - 2 * root.padding)
        height: childrenRect.height
    }
}
