import QtQuick
import Vesh.Kit

// The application's glyph: a light rounded square holding a dark screen with
// the pixel cat, still, on it.
Item {
    id: root
    property real size: 76

    implicitWidth: size
    implicitHeight: size

    SoftShadow {
        anchors.fill: face
        anchors.margins: -spread
        cornerRadius: face.radius
        blur: 10
        offsetY: 4
        color: Qt.rgba(0, 0, 0, 0.35)
    }
    Rectangle {
        id: face
        anchors.fill: parent
        radius: 0.235 * root.size
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(250 / 255, 250 / 255, 250 / 255, 1) }
            GradientStop { position: 1; color: Qt.rgba(214 / 255, 214 / 255, 217 / 255, 1) }
        }
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.5)

        Rectangle {
            id: screen
            anchors.centerIn: parent
            anchors.verticalCenterOffset: -0.07 * root.size
            width: 0.74 * root.size
            height: 0.4 * root.size
            radius: 0.15 * root.size
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(28 / 255, 28 / 255, 30 / 255, 1) }
                GradientStop { position: 1; color: "#000000" }
            }
            PixelCat {
                objectName: "glyphCat"
                anchors.centerIn: parent
                paused: true
                pixel: root.size / 50
            }
        }
    }
}
