import QtQuick
import Vesh.Kit
import Vesh.Model
import Vesh.Usage

// One entry of the board: the agent, the title, what the session is doing,
// its model, branch, tokens and spend. A tap brings it forward in a terminal.
Item {
    id: card
    objectName: "boardCard"
    // Updated in place when the session's figures change.
    required property var entry
    readonly property var item: entry
    property var board  // BoardModel
    readonly property color lineColor: board.toneColor(item.tone, Theme.current)

    height: BoardCardLayout.height(item)

    SoftShadow {
        anchors.fill: ground
        anchors.margins: -spread
        cornerRadius: 14
        blur: 4
        offsetY: 1
        color: Qt.rgba(0, 0, 0, 0.04)
    }
    Rectangle {
        id: ground
        anchors.fill: parent
        radius: 14
        color: Theme.card
    }
    // Under the content, so the terminal button keeps its own clicks.
    MouseArea {
        objectName: "cardTap"
        anchors.fill: parent
        onClicked: card.board.tap(card.item.id)
    }

    Column {
        x: 13
        y: 13
        width: card.width - 26
        spacing: 7

        Item {
            width: parent.width
            height: 24
            AgentMark {
                id: mark
                anchors.verticalCenter: parent.verticalCenter
                brand: Brands.fromName(card.item.agent)
                size: 20
            }
            Text {
                objectName: "cardTitle"
                anchors.verticalCenter: parent.verticalCenter
                x: mark.width + 9
                width: parent.width - x - 4 - 24 - 9
                elide: Text.ElideRight
                maximumLineCount: 1
                text: Outside.shown(card.item.title)
                textFormat: Text.PlainText
                font: Theme.font(14, Font.DemiBold)
                color: Theme.current.ink
            }
            IconButton {
                objectName: "terminalButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                symbol: "apple.terminal"
                labelSize: 12
                tip: "Open in Terminal"
                onClicked: card.board.openInTerminal(card.item.id)
            }
        }
        Item {
            width: parent.width
            height: 17
            SymbolIcon {
                id: lineIcon
                objectName: "lineIcon"
                anchors.verticalCenter: parent.verticalCenter
                name: card.item.lineIcon
                size: 11
                color: card.lineColor
            }
            Text {
                objectName: "lineText"
                anchors.verticalCenter: parent.verticalCenter
                x: lineIcon.width + 6
                width: parent.width - x - 4 - 6 - age.implicitWidth
                elide: Text.ElideRight
                maximumLineCount: 1
                text: Outside.shown(card.item.lineText)
                textFormat: Text.PlainText
                font: Theme.font(13)
                color: card.lineColor
            }
            Text {
                id: age
                objectName: "ageText"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: Format.ago(card.item.time)
                textFormat: Text.PlainText
                font: Theme.font(13)
                color: Theme.current.faint
            }
        }
        BoardCardMeta {
            objectName: "modelRow"
            visible: card.item.model !== ""
            width: parent.width
            symbol: "cpu"
            text: Outside.shown(Format.shortModel(card.item.model))
        }
        BoardCardMeta {
            objectName: "branchRow"
            visible: card.item.branch !== ""
            width: parent.width
            symbol: "arrow.triangle.branch"
            text: Outside.shown(card.item.branch)
        }
        Item {
            objectName: "figures"
            width: parent.width
            height: 17
            Row {
                visible: card.item.hasTokens
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "arrow.up"
                    size: 10
                    color: Theme.current.ink2
                }
                Text {
                    objectName: "tokensText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.item.tokensText
                    textFormat: Text.PlainText
                    font: Theme.mono(12.5)
                    color: Theme.current.ink2
                }
            }
            Text {
                objectName: "costText"
                visible: card.item.hasCost
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: Format.usd(card.item.cost)
                textFormat: Text.PlainText
                font: Theme.mono(12.5)
                color: Theme.current.ink2
            }
        }
    }
}
