// The dashboard window. Until its pages land it shows which page the model is
// on, the event socket's error, if any, and the live sessions.
import QtQuick
import Vesh.Model

Window {
    id: window

    // Set by the shell: the page's raw name and the socket's error text.
    property string pageName: ""
    property string engineError: ""

    // The tray menu's shortcuts, for the shell to carry out.
    signal openDashboardRequested()
    signal settingsRequested()
    signal quitRequested()

    objectName: "dashboard"
    title: "Vesh Agent"
    width: 1380
    height: 880
    color: "#f6f5f2"

    Shortcut { sequence: "Ctrl+D"; onActivated: window.openDashboardRequested() }
    Shortcut { sequence: "Ctrl+,"; onActivated: window.settingsRequested() }
    Shortcut { sequence: "Ctrl+Q"; onActivated: window.quitRequested() }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 96, 720)
        spacing: 14

        Text {
            objectName: "pageName"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: window.pageName
            textFormat: Text.PlainText
            font.family: "Inter"
            font.pixelSize: 30
            font.weight: Font.DemiBold
            color: "#1d1c1a"
        }
        Text {
            objectName: "engineError"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            visible: text.length > 0
            text: window.engineError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "Inter"
            font.pixelSize: 15
            color: "#b3261e"
        }
        Repeater {
            model: App.sessions
            delegate: Row {
                objectName: "sessionRow"
                required property var modelData
                width: parent.width
                spacing: 10

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: modelData.status === Vesh.NeedsYou ? "#d97706"
                         : modelData.status === Vesh.Failed ? "#b3261e"
                         : modelData.status === Vesh.Done ? "#2f7d4f" : "#3b6fd8"
                }
                Text {
                    width: 200
                    text: modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: "Inter"
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: "#1d1c1a"
                }
                Text {
                    width: parent.width - 218
                    text: modelData.pending ? modelData.pending.action : modelData.lastUpdate
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: "Inter"
                    font.pixelSize: 15
                    color: "#5f5b55"
                }
            }
        }
    }
}
