import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vesh.Kit
import Vesh.Model
import Vesh.Notch

// The card of a session that needs the user or stopped on an error: its
// banner, what the request acts on, the three answers and the terminal.
// Every answer acts on the card's own copy of the session.
Rectangle {
    id: root
    objectName: "attentionCard"
    required property Item card
    readonly property color tint: card.failed ? Theme.red : Theme.orange
    // The whole subject is shown in a scrolling box inside the card.
    property bool expanded: false
    // What the box leaves out; empty when it shows everything. Opened, it
    // shows the whole subject up to the card's bound: only what lies past
    // that bound is still left out.
    readonly property string cutNote: {
        if (root.expanded) return card.detailRest
        const cut = CardText.previewCutNote(card.preview, card.tailBreaks, card.tailChars, detail.font, detail.width,
                                            detail.maximumLineCount)
        if (card.detailRest === "") return cut
        return cut === "" ? card.detailRest : cut + " · " + card.detailRest
    }

    // Opened, the card takes no more than the room its list leaves it: the
    // subject's box gives up height (down to its three collapsed lines) so
    // that the answers below it stay in sight.
    readonly property real shortest: column.implicitHeight - detailBox.implicitHeight + detailBox.Layout.minimumHeight + 28
    implicitHeight: root.expanded ? Math.max(shortest, Math.min(column.implicitHeight + 28, root.card.room))
                                  : column.implicitHeight + 28
    radius: 16
    color: Theme.notchCard
    border.width: 1
    border.color: Qt.alpha(tint, 0.55)

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: parent.width - 28
        height: root.height - 28
        spacing: 10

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
                objectName: "statusWord"
                text: root.card.statusWord
                textFormat: Text.PlainText
                font: Theme.font(13, Font.DemiBold)
                color: root.tint
            }
        }

        Row {
            spacing: 6
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: root.card.bannerSymbol
                size: 12
                color: root.tint
            }
            Text {
                objectName: "bannerTitle"
                text: root.card.bannerTitle
                textFormat: Text.PlainText
                font: Theme.mono(12, Font.DemiBold)
                color: root.tint
            }
        }

        Rectangle {
            id: detailBox
            objectName: "detailBox"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: detail.implicitHeight + 22
            implicitHeight: (root.expanded ? whole.natural : detail.implicitHeight) + 22
            radius: 10
            color: Qt.rgba(42 / 255, 42 / 255, 44 / 255, 1)
            Text {
                id: detail
                objectName: "detail"
                x: 12
                y: 11
                width: parent.width - 24
                visible: !root.expanded
                // Three lines need only the start of a long subject.
                text: root.card.preview
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                font: Theme.mono(14)
                color: "white"
            }
            // The whole subject, laid out only while asked for.
            Loader {
                id: whole
                objectName: "wholeDetail"
                x: 12
                y: 11
                width: parent.width - 24
                // The whole subject's height, at most 220; the card's room may
                // leave the box less.
                readonly property real natural: item ? Math.min(item.contentHeight, 220) : 0
                height: root.expanded ? Math.max(0, detailBox.height - 22) : 0
                active: root.expanded
                sourceComponent: Flickable {
                    clip: true
                    contentWidth: width
                    contentHeight: wholeColumn.implicitHeight
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                    Column {
                        id: wholeColumn
                        width: parent.width
                        spacing: 6
                        Text {
                            objectName: "wholeText"
                            width: parent.width
                            // Read from the list when opened, and again
                            // whenever the row's subject changes.
                            text: {
                                root.card.preview
                                root.card.tailChars
                                return root.card.cardList ? root.card.cardList.detail(root.card.key) : root.card.preview
                            }
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: Theme.mono(14)
                            color: "white"
                        }
                        Text {
                            objectName: "wholeRest"
                            visible: text !== ""
                            width: parent.width
                            text: root.card.detailRest
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: Theme.font(12)
                            color: Theme.notchMuted
                        }
                    }
                }
            }
        }

        RowLayout {
            objectName: "cutRow"
            visible: root.expanded || root.cutNote !== ""
            Layout.fillWidth: true
            Layout.topMargin: -4
            spacing: 8
            Text {
                objectName: "cutNote"
                Layout.fillWidth: true
                text: root.cutNote
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.mono(12)
                color: Theme.notchMuted
            }
            Text {
                objectName: "expandButton"
                text: root.expanded ? "Show less" : "Show all"
                textFormat: Text.PlainText
                font: Theme.font(12.5, Font.DemiBold)
                color: expandArea.pressed ? Qt.darker(root.tint, 1.3) : root.tint
                MouseArea {
                    id: expandArea
                    anchors.fill: parent
                    anchors.margins: -6
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.expanded = !root.expanded
                }
            }
        }

        RowLayout {
            objectName: "answerRow"
            visible: root.card.hasAnswers
            Layout.fillWidth: true
            spacing: 8
            SessionCardButton {
                objectName: "denyButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                title: "Deny"
                keys: root.card.denyKeys
                fill: Qt.rgba(200 / 255, 70 / 255, 63 / 255, 1)
                onClicked: App.decide(root.card.session, App.Deny)
            }
            SessionCardButton {
                objectName: "alwaysAllowButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                title: "Always allow"
                keys: root.card.alwaysAllowKeys
                // Made when the pointer rests on the button, not with the card.
                tip: hovered && root.card.cardList ? root.card.cardList.alwaysAllowTip(root.card.key) : ""
                fill: Qt.rgba(212 / 255, 154 / 255, 42 / 255, 1)
                onClicked: App.decide(root.card.session, App.AlwaysAllow)
            }
            SessionCardButton {
                objectName: "allowButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                title: "Allow"
                keys: root.card.allowKeys
                fill: Qt.rgba(46 / 255, 152 / 255, 98 / 255, 1)
                onClicked: App.decide(root.card.session, App.Allow)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Item {
                objectName: "openTerminal"
                implicitWidth: terminalLabel.implicitWidth
                implicitHeight: Math.max(terminalLabel.implicitHeight, 20)
                Row {
                    id: terminalLabel
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 5
                    opacity: terminalArea.pressed ? 0.6 : 1
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "apple.terminal"
                        size: 12.5
                        color: Theme.notchMuted
                    }
                    Text {
                        text: "Open Terminal"
                        textFormat: Text.PlainText
                        font: Theme.font(12.5)
                        color: Theme.notchMuted
                    }
                }
                MouseArea {
                    id: terminalArea
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: App.decide(root.card.session, App.OpenTerminal)
                }
            }
        }
    }
}
