import QtQuick
import Vesh.Kit
import Vesh.Model

// One usage record with its live status, spend, short id and actions menu.
HoverRow {
    id: row
    objectName: "sessionRow"
    required property int index
    required property var record
    required property string recordId
    required property string shortId
    required property bool selected
    required property bool waiting
    required property int pillStatus
    required property bool redSpend
    required property string timeOfDay
    // The table's model and its column widths.
    property var tableModel
    property var columns

    readonly property bool codex: record.agent === "codex"
    radius: 10
    height: 55

    Rectangle {
        objectName: "divider"
        visible: row.index > 0
        width: parent.width
        height: 1
        color: Theme.current.line
    }

    Row {
        x: 14
        y: 1
        height: parent.height - 1
        spacing: row.columns.gap

        SessionRowCheckbox {
            objectName: "rowCheckbox"
            visible: row.columns.selectable
            anchors.verticalCenter: parent.verticalCenter
            isOn: row.selected
            onToggled: row.tableModel.setSelected(row.recordId, !row.selected)
        }
        Column {
            width: row.columns.dateWidth
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            Text {
                objectName: "dateText"
                width: parent.width
                elide: Text.ElideRight
                text: Format.date(row.record.lastMs)
                textFormat: Text.PlainText
                font: Theme.font(13.5)
                color: Theme.current.ink
            }
            Text {
                width: parent.width
                elide: Text.ElideRight
                text: row.timeOfDay
                textFormat: Text.PlainText
                font: Theme.font(12)
                color: Theme.current.muted
            }
        }
        Row {
            width: row.columns.sessionWidth
            anchors.verticalCenter: parent.verticalCenter
            spacing: 11
            InitialsAvatar {
                anchors.verticalCenter: parent.verticalCenter
                // From the name as the row shows it, markers and all.
                text: Outside.line(row.record.project)
                size: 32
                tint: row.codex ? Theme.codex : Theme.claude
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, parent.width - 43)
                spacing: 2
                Text {
                    objectName: "titleText"
                    width: parent.width
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    text: Outside.shown(row.record.title)
                    textFormat: Text.PlainText
                    font: Theme.font(13.5, Font.DemiBold)
                    color: Theme.current.ink
                }
                Text {
                    objectName: "projectText"
                    width: parent.width
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    text: Outside.shown(row.record.project) + " · " + (row.codex ? "Codex" : "Claude")
                    textFormat: Text.PlainText
                    font: Theme.font(12)
                    color: Theme.current.muted
                }
            }
        }
        Text {
            objectName: "shortIdText"
            visible: !row.columns.compact
            width: 56
            anchors.verticalCenter: parent.verticalCenter
            text: row.shortId
            textFormat: Text.PlainText
            font: Theme.mono(12.5)
            color: Theme.current.faint
            HoverHandler { id: idHover }
            PlainToolTip {
                visible: idHover.hovered
                text: Outside.shown(row.recordId)
            }
        }
        Text {
            objectName: "modelText"
            width: row.columns.modelWidth
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            text: Outside.shown(Format.shortModel(row.record.model))
            textFormat: Text.PlainText
            font: Theme.font(13.5)
            color: Theme.current.ink
        }
        Text {
            objectName: "tokensText"
            width: row.columns.tokensWidth
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignRight
            text: Format.tokens(row.record.tokens.total)
            textFormat: Text.PlainText
            font: Theme.mono(13.5)
            color: Theme.current.ink
        }
        Text {
            objectName: "spendText"
            width: row.columns.spendWidth
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignRight
            text: Format.usd(row.record.costUsd)
            textFormat: Text.PlainText
            font: Theme.mono(13.5, Font.Bold)
            color: row.redSpend ? Theme.red : Theme.current.ink
        }
        Item {
            width: 90
            height: 22
            anchors.verticalCenter: parent.verticalCenter
            StatusPill {
                objectName: "statusPill"
                visible: !row.waiting
                anchors.centerIn: parent
                status: row.pillStatus >= 0 ? row.pillStatus : undefined
            }
            Capsule {
                objectName: "waitingCapsule"
                visible: row.waiting
                anchors.centerIn: parent
                fontSize: 12
                horizontalPadding: 10
                text: "Waiting"
                textColor: Theme.current.blue
                color: Theme.current.blueSoft
            }
        }
        Item {
            width: 50
            height: 26
            anchors.verticalCenter: parent.verticalCenter
            Item {
                id: menuButton
                objectName: "menuButton"
                anchors.centerIn: parent
                width: 30
                height: 26
                SymbolIcon {
                    anchors.centerIn: parent
                    name: "ellipsis"
                    size: 14
                    color: Theme.current.ink2
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: menu.toggle()
                }
                // Below the button, its right edge on the button's.
                KitMenu {
                    id: menu
                    objectName: "rowMenu"
                    x: menuButton.width - width
                    y: menuButton.height + 4
                    KitMenuItem {
                        objectName: "resumeItem"
                        text: "Resume in Terminal"
                        onTriggered: row.tableModel.resume(row.index)
                    }
                    KitMenuItem {
                        objectName: "openFolderItem"
                        text: "Open folder"
                        onTriggered: row.tableModel.openFolder(row.index)
                    }
                    KitMenuSeparator {}
                    KitMenuItem {
                        objectName: "copyIdItem"
                        text: "Copy session ID"
                        onTriggered: row.tableModel.copyId(row.index)
                    }
                }
            }
        }
    }
}
