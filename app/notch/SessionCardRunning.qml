import QtQuick
import QtQuick.Layouts
import Vesh.Kit
import Vesh.Model

// The card of a session that is working or done: title and age, branch and
// model with spend and tokens, the last prompt and message, what it is doing.
Rectangle {
    id: root
    objectName: "runningCard"
    required property Item card

    implicitHeight: column.implicitHeight + 28
    radius: 16
    color: Theme.notchCard
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.06)

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 9

        RowLayout {
            Layout.fillWidth: true
            spacing: 9
            AgentMark {
                brand: Brands.fromName(root.card.agent)
                size: 22
            }
            Text {
                objectName: "cardTitle"
                Layout.fillWidth: true
                text: root.card.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.font(15, Font.DemiBold)
                color: Theme.notchText
            }
            Text {
                objectName: "age"
                text: root.card.age
                textFormat: Text.PlainText
                font: Theme.font(12.5)
                color: Theme.notchMuted
            }
            // A 28-point square takes the click around the small symbol.
            Item {
                objectName: "terminalButton"
                implicitWidth: 28
                implicitHeight: 28
                SymbolIcon {
                    anchors.centerIn: parent
                    name: "apple.terminal"
                    size: 12
                    color: Theme.notchMuted
                    opacity: terminalArea.pressed ? 0.6 : 1
                }
                MouseArea {
                    id: terminalArea
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        if (root.card.usage)
                            App.resumeInTerminal(root.card.usage)
                        else
                            App.focusTerminal(root.card.session.cwd)
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            SymbolIcon {
                name: "arrow.triangle.branch"
                size: 10.5
                color: Theme.notchMuted
            }
            Text {
                objectName: "branchLine"
                Layout.fillWidth: true
                text: root.card.branchLine
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.mono(12)
                color: Theme.notchMuted
            }
            Text {
                objectName: "spend"
                visible: root.card.usage !== null && root.card.usage !== undefined
                text: root.card.spend
                textFormat: Text.PlainText
                font: Theme.mono(13, Font.Bold)
                color: "white"
            }
            Text {
                objectName: "tokens"
                visible: root.card.usage !== null && root.card.usage !== undefined
                text: root.card.tokens
                textFormat: Text.PlainText
                font: Theme.mono(12)
                color: Theme.notchGreen
            }
        }

        RowLayout {
            objectName: "promptRow"
            visible: root.card.prompt !== ""
            Layout.fillWidth: true
            Item { Layout.fillWidth: true; Layout.minimumWidth: 60 }
            Rectangle {
                Layout.maximumWidth: column.width - 60 - parent.spacing
                // The bubble's width comes from the unwrapped text: the shown
                // text's own implicit width follows the width it is given once it
                // wraps and elides, which would loop.
                implicitWidth: promptLine.implicitWidth + 24
                implicitHeight: prompt.implicitHeight + 14
                radius: 12
                color: Qt.rgba(58 / 255, 58 / 255, 60 / 255, 1)
                Text {
                    id: promptLine
                    visible: false
                    text: prompt.text
                    textFormat: Text.PlainText
                    font: prompt.font
                }
                Text {
                    id: prompt
                    objectName: "prompt"
                    x: 12
                    y: 7
                    width: parent.width - 24
                    text: root.card.prompt
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font: Theme.font(13)
                    color: Theme.notchText
                }
            }
        }

        Text {
            objectName: "message"
            visible: root.card.message !== ""
            Layout.fillWidth: true
            text: root.card.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font: Theme.font(13)
            color: Qt.alpha(Theme.notchText, 0.88)
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Text {
                text: ">_"
                textFormat: Text.PlainText
                font: Theme.mono(12, Font.DemiBold)
                color: Theme.notchMuted
            }
            Text {
                objectName: "activity"
                Layout.fillWidth: true
                text: root.card.activity
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.mono(12.5)
                color: Theme.notchMuted
            }
            Row {
                visible: root.card.working
                spacing: 5
                SessionCardDots {
                    objectName: "runningDots"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.card.working
                    color: Theme.notchGreen
                }
                Text {
                    objectName: "runningText"
                    text: root.card.stateText
                    textFormat: Text.PlainText
                    font: Theme.mono(12.5, Font.Medium)
                    color: Theme.notchGreen
                }
            }
            Text {
                objectName: "doneText"
                visible: !root.card.working
                text: root.card.stateText
                textFormat: Text.PlainText
                font: Theme.mono(12.5, Font.Medium)
                color: Theme.notchMuted
            }
        }
    }
}
