import QtQuick
import Vesh.Workspace
import Vesh.Kit
import Vesh.Model

// One dev server: its title and uptime, the port, the folder, and Open,
// Folder and Stop.
Card {
    id: card
    property var server: ({})
    // Stop names the process and port the card showed when the button went
    // down, whatever a listing has changed since.
    signal stop(int pid, int port)

    objectName: "serverCard"

    Column {
        width: parent.width

        Item {
            width: parent.width
            height: Math.max(titleText.implicitHeight, uptime.height)
            Text {
                id: titleText
                objectName: "serverTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width - 8 - uptime.width)
                text: Outside.line(ServerTexts.title(card.server.framework, card.server.cwd))
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font: Theme.font(15, Font.DemiBold)
                color: Theme.current.ink
            }
            Tag {
                id: uptime
                objectName: "uptime"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: Format.duration(card.server.uptimeSeconds)
            }
        }

        Item { width: 1; height: 14 }
        Row {
            spacing: 8
            Text {
                id: port
                objectName: "serverPort"
                text: ":" + card.server.port
                textFormat: Text.PlainText
                font.family: Theme.monoFamily
                font.pointSize: Theme.pt(34)
                font.weight: Font.Medium
                font.letterSpacing: -1
                color: Theme.current.ink
            }
            Text {
                objectName: "serverProcess"
                anchors.baseline: port.baseline
                text: card.server.process
                textFormat: Text.PlainText
                font: Theme.font(13)
                color: Theme.current.muted
            }
        }

        Item { width: 1; height: 6 }
        Item {
            width: parent.width
            height: 18
            SymbolIcon {
                id: folderIcon
                anchors.verticalCenter: parent.verticalCenter
                name: "folder"
                size: 11.5
                color: Theme.current.muted
            }
            Text {
                objectName: "serverFolder"
                x: folderIcon.width + 7
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - x
                text: card.server.cwd ? Outside.line(Format.path(card.server.cwd)) : "—"
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideLeft
                font: Theme.font(13)
                color: Theme.current.ink2
            }
            HoverHandler { id: folderHover }
            PlainToolTip {
                visible: folderHover.hovered && card.server.cwd !== ""
                text: Outside.shown(card.server.cwd)
            }
        }

        Item { width: 1; height: 16 }
        Item {
            width: parent.width
            height: 30
            Row {
                spacing: 8
                SoftButton {
                    objectName: "openButton"
                    size: 30
                    symbol: "safari"
                    text: "Open"
                    onClicked: App.servers.open(card.server)
                }
                SoftButton {
                    objectName: "folderButton"
                    size: 30
                    symbol: "folder"
                    text: "Folder"
                    onClicked: ServerTexts.openFolder(card.server.cwd)
                }
            }
            SoftButton {
                id: stopButton
                objectName: "stopButton"
                property var pressedOn: null  // [pid, port]
                anchors.right: parent.right
                size: 30
                symbol: "stop.fill"
                text: "Stop"
                onPressedChanged: if (pressed) pressedOn = [card.server.pid, card.server.port]
                onClicked: {
                    const shown = pressedOn
                    pressedOn = null
                    if (shown) card.stop(shown[0], shown[1])
                }
            }
        }
    }
}
