import QtQuick
import Vesh.Kit
import Vesh.Updates

// The card of one update state: the glyph, then the state's layout. Return and
// Escape choose the state's default and cancel buttons; dragging anywhere on
// the card moves the window.
FocusScope {
    id: root
    objectName: "updateCard"

    required property UpdatePrompt card
    property bool translucent: false

    readonly property bool wide: card.kind === UpdatePrompt.Available || card.kind === UpdatePrompt.WhatsNew

    implicitWidth: wide ? 440 : 360
    implicitHeight: column.implicitHeight + 28 + 22

    Keys.onPressed: (event) => {
        const button = root.card.buttonForKey(event.key)
        if (button !== UpdatePrompt.NoButton) {
            event.accepted = true
            root.card.choose(button)
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 26
        color: root.translucent ? UpdateLook.glass : UpdateLook.opaqueGround
        border.width: 1
        border.color: UpdateLook.border
    }

    // Under everything, so buttons and the highlights keep their own presses.
    MouseArea {
        id: drag
        objectName: "updateDragArea"
        anchors.fill: parent
        property point pressedAt
        property bool manual: false
        onPressed: (mouse) => {
            // The window manager moves it where it can; without one, by hand.
            manual = !Window.window.startSystemMove()
            pressedAt = Qt.point(mouse.x, mouse.y)
        }
        onPositionChanged: (mouse) => {
            if (!manual || !pressed) return
            Window.window.x += mouse.x - pressedAt.x
            Window.window.y += mouse.y - pressedAt.y
        }
    }

    Column {
        id: column
        x: 24
        y: 28
        width: root.width - 48

        AppGlyph {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 76
        }

        Loader {
            width: parent.width
            sourceComponent: {
                switch (root.card.kind) {
                case UpdatePrompt.Available: return available
                case UpdatePrompt.WhatsNew: return whatsNew
                default: return message
                }
            }
        }
    }

    Component {
        id: message
        Column {
            UpdateMessage {
                width: parent.width
                title: root.card.kind === UpdatePrompt.UpToDate ? "You're up to date" : "Couldn't check for updates"
                detail: root.card.detail
            }
            UpdateButton {
                objectName: "okButton"
                width: parent.width
                primary: true
                text: "OK"
                onClicked: root.card.choose(UpdatePrompt.Primary)
            }
        }
    }

    Component {
        id: available
        Column {
            VersionPill {
                anchors.horizontalCenter: parent.horizontalCenter
                maxWidth: parent.width
                from: root.card.fromVersion
                to: root.card.toVersion
            }
            Text {
                topPadding: 14
                anchors.horizontalCenter: parent.horizontalCenter
                text: "A new version is ready"
                color: UpdateLook.text
                font: Theme.font(15, Font.DemiBold)
            }
            HighlightsCard {
                topPadding: 16
                width: parent.width
                card: root.card
            }
            // Why "Download update" opened nothing.
            Text {
                objectName: "downloadProblem"
                visible: text !== ""
                width: parent.width
                topPadding: 14
                text: root.card.problem
                color: Qt.rgba(255 / 255, 159 / 255, 10 / 255, 1)
                font: Theme.font(13)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            Item {
                width: parent.width
                height: 18 + buttons.height
                Row {
                    id: buttons
                    y: 18
                    width: parent.width
                    spacing: 10
                    UpdateButton {
                        objectName: "laterButton"
                        width: (buttons.width - buttons.spacing) / 2
                        text: "Later"
                        onClicked: root.card.choose(UpdatePrompt.Secondary)
                    }
                    UpdateButton {
                        objectName: "downloadButton"
                        width: (buttons.width - buttons.spacing) / 2
                        primary: true
                        text: "Download update"
                        onClicked: root.card.choose(UpdatePrompt.Primary)
                    }
                }
            }
        }
    }

    Component {
        id: whatsNew
        Column {
            VersionPill {
                anchors.horizontalCenter: parent.horizontalCenter
                from: root.card.fromVersion
                maxWidth: parent.width
                to: root.card.toVersion
                celebrate: true
            }
            HighlightsCard {
                topPadding: 18
                width: parent.width
                card: root.card
            }
            Item {
                width: parent.width
                height: 18 + ok.height
                UpdateButton {
                    id: ok
                    objectName: "okButton"
                    y: 18
                    width: parent.width
                    text: "OK"
                    onClicked: root.card.choose(UpdatePrompt.Secondary)
                }
            }
        }
    }
}
