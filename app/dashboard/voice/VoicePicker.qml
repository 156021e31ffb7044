import QtQuick
import Vesh.Voice
import QtQuick.Controls.Basic as Basic
import Vesh.Kit
import Vesh.Model

// The voice menu: the chosen voice on a small well; its items list the three
// voices with a check at the chosen one.
Item {
    id: root
    signal chosen(int voice)

    implicitWidth: label.implicitWidth + 20
    implicitHeight: 28

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Theme.current.well
        border.width: 1
        border.color: Theme.current.line
    }
    Row {
        id: label
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5
        Text {
            objectName: "voiceName"
            anchors.verticalCenter: parent.verticalCenter
            text: VoiceTexts.name(App.preferences.voice)
            textFormat: Text.PlainText
            font: Theme.font(13.5, Font.DemiBold)
            color: Theme.current.ink
        }
        Text {
            objectName: "voiceDescription"
            anchors.verticalCenter: parent.verticalCenter
            text: "· " + VoiceTexts.description(App.preferences.voice)
            textFormat: Text.PlainText
            font: Theme.font(13.5)
            color: Theme.current.muted
        }
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.up.chevron.down"
            size: 10
            color: Theme.current.muted
        }
    }
    MouseArea {
        objectName: "voiceMenuButton"
        anchors.fill: parent
        onClicked: menu.open()
    }

    Basic.Menu {
        id: menu
        objectName: "voiceMenu"
        y: root.height + 4
        padding: 4
        background: Rectangle {
            implicitWidth: 200
            radius: 8
            color: Theme.card
            border.width: 1
            border.color: Theme.current.line
        }
        Repeater {
            model: VoiceTexts.voices
            delegate: Basic.MenuItem {
                id: item
                required property var modelData
                readonly property bool current: App.preferences.voice === modelData.voice
                objectName: "voice-" + modelData.name
                text: modelData.label
                height: 28
                contentItem: Row {
                    spacing: 6
                    leftPadding: 4
                    Item {
                        width: 12
                        height: 12
                        anchors.verticalCenter: parent.verticalCenter
                        SymbolIcon {
                            visible: item.current
                            anchors.centerIn: parent
                            name: "checkmark"
                            size: 11
                            color: Theme.current.ink
                        }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: item.text
                        textFormat: Text.PlainText
                        font: Theme.font(13)
                        color: Theme.current.ink
                    }
                }
                background: Rectangle {
                    radius: 6
                    color: item.highlighted ? Theme.current.well : "transparent"
                }
                onTriggered: root.chosen(modelData.voice)
            }
        }
    }
}
