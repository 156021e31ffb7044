// The window's left column: the wordmark, the pages by group, and the user
// chip at the foot, with the application's menu above it where no tray shows
// that menu. Only the page list scrolls.
import QtQuick
import Vesh.Dashboard
import Vesh.Kit
import Vesh.Model

Item {
    id: root

    // A click chose a page (the window sets App.page).
    signal chosen(int page)
    // Whether the selection glides to its new row (a click) or jumps.
    property bool glide: false
    // The row of the current page.
    property Item selectedRow: null
    // The servers the servers page shows while it is open (the cards stay
    // put while the pointer rests on them), -1 when it is not: the badge
    // then counts the store's list.
    property int shownServers: -1

    Row {
        id: wordmark
        objectName: "wordmark"
        x: 22
        y: 54
        Text {
            text: "Vesh Agent"
            textFormat: Text.PlainText
            font.family: Theme.textFamily
            font.pointSize: Theme.pt(21)
            font.weight: Font.Bold
            font.letterSpacing: -0.4
            color: Theme.current.ink
        }
        Text {
            text: "."
            textFormat: Text.PlainText
            font.family: Theme.textFamily
            font.pointSize: Theme.pt(21)
            font.weight: Font.Bold
            font.letterSpacing: -0.4
            color: Theme.current.faint
        }
    }

    Flickable {
        id: list
        objectName: "pageList"
        y: wordmark.y + wordmark.height + 18
        width: parent.width
        height: (menuRow.visible ? menuRow.y : chip.y) - y - 12
        contentWidth: width
        contentHeight: groups.implicitHeight + 12
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        // The card under the selected row and the accent square under its
        // symbol: one of each, moved from row to row.
        Item {
            id: selection
            objectName: "selection"
            visible: root.selectedRow !== null
            x: 12
            y: root.selectedRow ? root.selectedRow.y + root.selectedRow.parent.y + groups.y : 0
            width: parent.width - 24
            height: 42
            Behavior on y {
                enabled: root.glide
                NumberAnimation { duration: Theme.ease.duration; easing: Theme.ease.curve }
            }
            SoftShadow {
                anchors.fill: card
                anchors.margins: -spread
                cornerRadius: 13
                blur: 6
                offsetY: 2
                color: Qt.rgba(0, 0, 0, 0.06)
            }
            Rectangle {
                id: card
                anchors.fill: parent
                radius: 13
                color: Theme.card
            }
            Rectangle {
                x: 6
                y: 6
                width: 30
                height: 30
                radius: 8
                color: Theme.current.accent
            }
        }

        Column {
            id: groups
            x: 12
            width: parent.width - 24
            spacing: 16
            Repeater {
                model: Pages.groups
                delegate: Column {
                    id: group
                    required property var modelData
                    width: groups.width
                    spacing: 2
                    SectionLabel {
                        visible: group.modelData.heading !== ""
                        leftPadding: 14
                        rightPadding: 14
                        bottomPadding: 6
                        text: group.modelData.heading
                        textColor: Theme.current.faint
                    }
                    Repeater {
                        model: group.modelData.pages
                        delegate: SidebarRow {
                            id: sidebarRow
                            required property int modelData
                            width: group.width
                            page: modelData
                            selected: App.page === modelData
                            badge: SidebarRules.badge(modelData, App.sessionStatuses,
                                                      root.shownServers >= 0 ? root.shownServers
                                                                             : App.servers.servers.length)
                            onSelectedChanged: if (selected) root.selectedRow = sidebarRow
                            Component.onCompleted: if (selected) root.selectedRow = sidebarRow
                            onClicked: root.chosen(modelData)
                        }
                    }
                }
            }
        }
    }

    AppMenuRow {
        id: menuRow
        visible: App.menu.inWindow
        x: 12
        width: parent.width - 24
        y: chip.y - height - 8
    }

    UserChip {
        id: chip
        objectName: "userChip"
        x: 12
        width: parent.width - 24
        y: parent.height - height - 12
        onChosen: page => root.chosen(page)
    }
}
