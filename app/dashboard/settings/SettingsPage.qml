// The settings page: one white card with the panes' navigation on the left
// and the selected pane on the right. It keeps no state: the pane is
// App.settingsPane and every control writes its setting at once.
import QtQuick
import Vesh.Settings
import Vesh.Kit
import Vesh.Model

Item {
    id: page
    objectName: "SettingsPage"

    implicitWidth: 900
    implicitHeight: frame.height

    SoftShadow {
        anchors.fill: frame
        anchors.margins: -spread
        cornerRadius: 18
        blur: 6
        offsetY: 1
        color: Qt.rgba(0, 0, 0, 0.035)
    }
    Rectangle {
        id: frame
        width: page.width
        height: Math.max(540, content.implicitHeight + 52, nav.implicitHeight + 24)
        radius: 18
        color: Theme.card
        border.width: 1
        border.color: Theme.current.hairline

        Column {
            id: nav
            objectName: "settingsNav"
            x: 12
            y: 12
            width: 200 - 24
            spacing: 2
            Repeater {
                model: SettingsPanes.panes
                delegate: SettingsNavItem {
                    required property var modelData
                    objectName: "nav-" + modelData.raw
                    pane: modelData.pane
                    title: modelData.title
                    symbol: modelData.symbol
                }
            }
        }
        Rectangle {
            objectName: "navLine"
            x: 200
            y: 1
            width: 1
            height: parent.height - 2
            color: Theme.current.line
        }
        Column {
            id: content
            x: 201 + 32
            y: 26
            width: Math.max(0, Math.min(680, frame.width - 201) - 64)

            Text {
                objectName: "paneHeading"
                bottomPadding: 20
                text: SettingsPanes.title(App.settingsPane)
                textFormat: Text.PlainText
                font.family: Theme.textFamily
                font.pointSize: Theme.pt(24)
                font.weight: Font.Bold
                font.letterSpacing: -0.5
                color: Theme.current.ink
            }
            Loader {
                id: body
                objectName: "paneBody"
                width: parent.width
                readonly property string pane: SettingsPanes.raw(App.settingsPane)
                sourceComponent: pane === "appearance" ? appearancePane
                               : pane === "permissions" ? permissionsPane
                               : pane === "account" ? accountPane
                               : tablePane
            }
        }
    }

    Component {
        id: tablePane
        SettingsGroup {
            id: group
            objectName: "tablePane"
            readonly property var rows: SettingsPanes.rows(App.settingsPane)
            caption: SettingsPanes.caption(App.settingsPane)
            Repeater {
                model: group.rows
                delegate: Column {
                    id: line
                    required property var modelData
                    required property int index
                    width: parent.width
                    SettingsDivider { visible: line.index > 0 }
                    SettingsRow {
                        id: row
                        objectName: "row-" + line.modelData.title
                        title: line.modelData.title
                        SettingsSwitch {
                            visible: line.modelData.kind === "switch"
                            isOn: line.modelData.member === "launchAtLogin" ? App.launchAtLoginEnabled
                                : line.modelData.member !== "" ? App.preferences[line.modelData.member] : false
                            onTurned: on => {
                                if (line.modelData.member === "launchAtLogin")
                                    App.launchAtLogin = on
                                else
                                    App.preferences[line.modelData.member] = on
                            }
                        }
                        SettingsValue {
                            visible: line.modelData.kind === "value"
                            maximumWidth: row.trailingRoom
                            text: line.modelData.text
                        }
                    }
                }
            }
        }
    }
    Component {
        id: appearancePane
        SettingsGroup {
            caption: SettingsPanes.caption(App.settingsPane)
            Item {
                width: parent.width
                height: picker.tileHeight + 24
                ThemePicker {
                    id: picker
                    x: 12
                    y: 12
                    width: parent.width - 24
                }
            }
        }
    }
    Component {
        id: permissionsPane
        SettingsPermissions {}
    }
    Component {
        id: accountPane
        AccountPane {}
    }
}
