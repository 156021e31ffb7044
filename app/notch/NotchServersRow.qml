import QtQuick
import Vesh.Kit

// One listening port: ":PORT" and framework, the folder, the uptime and the
// three buttons; a thin line below unless the last process's.
Item {
    id: root
    objectName: "serverRow"
    required property string key
    required property var server
    required property string portText
    required property string framework
    required property string pathText
    required property string uptimeText
    required property bool divider
    signal open()
    signal show()
    // The process and port the row showed when Stop was pressed.
    signal stop(int pid, int port)

    implicitHeight: Math.max(texts.implicitHeight, 28) + 24
    height: implicitHeight

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: uptime.left
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3

        Row {
            spacing: 7
            Text {
                objectName: "port"
                anchors.verticalCenter: parent.verticalCenter
                text: root.portText
                textFormat: Text.PlainText
                font: Theme.mono(15, Font.Bold)
                color: Theme.notchText
            }
            Text {
                objectName: "framework"
                anchors.verticalCenter: parent.verticalCenter
                text: root.framework
                textFormat: Text.PlainText
                font: Theme.font(13)
                color: Theme.notchMuted
            }
        }
        Row {
            width: parent.width
            spacing: 5
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "folder"
                size: 11
                color: Theme.notchMuted
            }
            Text {
                objectName: "path"
                width: parent.width - 16
                anchors.verticalCenter: parent.verticalCenter
                text: root.pathText
                textFormat: Text.PlainText
                font: Theme.mono(12)
                color: Theme.notchMuted
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
        }
    }

    Text {
        id: uptime
        objectName: "uptime"
        anchors.right: buttons.left
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: root.uptimeText
        textFormat: Text.PlainText
        font: Theme.mono(12.5)
        color: Theme.notchMuted
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14
        NotchServersButton {
            objectName: "openButton"
            symbol: "safari"
            tip: "Open in browser"
            onClicked: root.open()
        }
        NotchServersButton {
            objectName: "showButton"
            symbol: "folder"
            tip: "Show in Files"
            onClicked: root.show()
        }
        NotchServersButton {
            objectName: "stopButton"
            property var pressedOn: null  // [pid, port]
            symbol: "stop.circle.fill"
            tint: Theme.red
            tip: "Stop"
            onPressedChanged: if (pressed) pressedOn = [root.server.pid, root.server.port]
            onClicked: {
                const shown = pressedOn
                pressedOn = null
                if (shown) root.stop(shown[0], shown[1])
            }
        }
    }

    Rectangle {
        objectName: "divider"
        visible: root.divider
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Qt.rgba(1, 1, 1, 0.07)
    }
}
