import QtQuick

// Three small dots, one lit at a time, stepping every 0.3 s while shown.
Row {
    id: root
    property color color: "white"
    property int phase: 0

    spacing: 2.5

    Timer {
        objectName: "dotsTimer"
        interval: 300
        repeat: true
        running: root.visible
        onTriggered: root.phase = (root.phase + 1) % 3
    }

    Repeater {
        model: 3
        Rectangle {
            required property int index
            objectName: "dot" + index
            width: 4
            height: 4
            radius: 2
            anchors.verticalCenter: parent.verticalCenter
            color: root.color
            opacity: index === root.phase ? 1 : 0.35
        }
    }
}
