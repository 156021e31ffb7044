import QtQuick
import Vesh.Kit
import Vesh.Model
import Vesh.Usage

// Usage records under a bar of column titles, sortable by date, tokens or
// spend; with `selectable`, rows can be ticked.
Column {
    id: table
    objectName: "sessionsTable"
    property var rows: []
    property bool selectable: false
    readonly property alias model: tableModel
    readonly property alias list: list

    // Column widths, shared by the header and every row.
    readonly property bool compact: tableModel.compact
    readonly property bool narrow: tableModel.narrow
    readonly property real gap: narrow ? 10 : 14
    readonly property real dateWidth: compact ? 92 : 110
    readonly property real modelWidth: narrow ? 84 : compact ? 104 : 120
    readonly property real tokensWidth: narrow ? 64 : 70
    readonly property real spendWidth: narrow ? 62 : 74
    readonly property real sessionWidth: {
        const fixed = (selectable ? 18 : 0) + dateWidth + (compact ? 0 : 56) + modelWidth + tokensWidth + spendWidth
                      + 90 + 50
        const cells = (selectable ? 1 : 0) + 7 + (compact ? 0 : 1)
        return Math.max(0, width - 28 - fixed - gap * (cells - 1))
    }

    spacing: 0

    SessionsTableModel {
        id: tableModel
        app: App
        rows: table.rows
        selectable: table.selectable
        width: table.width
    }

    Rectangle {
        objectName: "sessionsHeader"
        width: table.width
        height: 40
        radius: 11
        color: Theme.current.well

        Row {
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: table.gap

            SessionRowCheckbox {
                objectName: "headerCheckbox"
                visible: table.selectable
                anchors.verticalCenter: parent.verticalCenter
                isOn: tableModel.allSelected
                onToggled: tableModel.setAllSelected(!tableModel.allSelected)
            }
            SessionsTableSortButton {
                objectName: "sortDate"
                width: table.dateWidth
                anchors.verticalCenter: parent.verticalCenter
                title: "Date"; key: 0; table: tableModel
            }
            SessionsTableHeaderText { width: table.sessionWidth; text: "Session" }
            SessionsTableHeaderText { objectName: "idTitle"; visible: !table.compact; width: 56; text: "ID" }
            SessionsTableHeaderText { width: table.modelWidth; text: "Model" }
            SessionsTableSortButton {
                objectName: "sortTokens"
                width: table.tokensWidth
                anchors.verticalCenter: parent.verticalCenter
                title: "Tokens"; key: 2; table: tableModel; trailing: true
            }
            SessionsTableSortButton {
                objectName: "sortSpend"
                width: table.spendWidth
                anchors.verticalCenter: parent.verticalCenter
                title: "Spend"; key: 1; table: tableModel; trailing: true
            }
            SessionsTableHeaderText { width: 90; text: "Status"; horizontalAlignment: Text.AlignHCenter }
            SessionsTableHeaderText { width: 50; text: "Action"; horizontalAlignment: Text.AlignHCenter }
        }
    }

    Text {
        objectName: "emptyText"
        visible: tableModel.emptyText !== ""
        width: table.width
        topPadding: 40; bottomPadding: 40; leftPadding: 40; rightPadding: 40
        horizontalAlignment: Text.AlignHCenter
        text: tableModel.emptyText
        textFormat: Text.PlainText
        font: Theme.font(13)
        color: Theme.current.muted
    }

    // Rows are made only where they can be seen in the page's scroll view.
    UsageWindowedList {
        id: list
        width: table.width
        model: tableModel
        fullHeight: tableModel.count * 55
        delegate: SessionRow {
            width: table.width
            tableModel: table.model
            columns: table
        }
    }

    Item {
        objectName: "selectionBar"
        visible: table.selectable && tableModel.selectedCount > 0
        width: table.width
        height: visible ? 12 + clear.height : 0
        Text {
            objectName: "selectedCount"
            anchors.verticalCenter: clear.verticalCenter
            text: tableModel.selectedCount + " selected"
            textFormat: Text.PlainText
            font: Theme.font(13, Font.Medium)
            color: Theme.current.ink
        }
        SoftButton {
            id: clear
            objectName: "clearSelection"
            y: 12
            anchors.right: parent.right
            text: "Clear"
            onClicked: tableModel.clearSelection()
        }
    }
}
