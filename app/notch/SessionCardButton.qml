import QtQuick
import Vesh.Kit

// One answer of a permission card: a filled capsule sharing the row equally
// with the others, its title in white and, on the card the hot keys answer,
// the keys as caps below it. Pressing shrinks it a little and darkens it.
Item {
    id: root
    property string title: ""
    property var keys: []  // one cap per key; empty: no hints
    property color fill: "black"
    property string tip: ""
    readonly property bool hinted: keys.length > 0
    readonly property alias hovered: area.containsMouse
    signal clicked()

    implicitHeight: hinted ? 54 : 36
    implicitWidth: label.implicitWidth + 24

    Rectangle {
        id: capsule
        objectName: "capsule"
        anchors.fill: parent
        radius: height / 2
        color: root.fill
        scale: area.pressed ? 0.97 : 1
        Behavior on scale { NumberAnimation { duration: 100; easing.type: Easing.OutQuad } }

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "black"
            opacity: area.pressed ? 0.06 : 0
            Behavior on opacity { NumberAnimation { duration: 100; easing.type: Easing.OutQuad } }
        }

        Column {
            id: label
            anchors.centerIn: parent
            spacing: 4

            Text {
                objectName: "buttonTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.title
                textFormat: Text.PlainText
                font: Theme.font(13.5, Font.Bold)
                color: "white"
            }
            Row {
                objectName: "keyCaps"
                visible: root.hinted
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 3
                opacity: 0.85
                Repeater {
                    model: root.keys
                    Kbd {
                        required property string modelData
                        text: modelData
                        dark: true
                    }
                }
            }
        }
    }

    MouseArea {
        id: area
        objectName: "buttonArea"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }

    PlainToolTip {
        visible: root.tip !== "" && area.containsMouse
        text: root.tip
    }
}
