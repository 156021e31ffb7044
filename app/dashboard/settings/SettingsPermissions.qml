import QtQuick
import Vesh.Settings
import Vesh.Kit
import Vesh.Model

// The permissions pane: answering from the application, and the always-allow
// rules, which are only listed and removed here.
Column {
    id: root
    objectName: "permissionsPane"
    readonly property var rules: {
        App.preferences.allowRules  // follows every change of the list
        return SettingsRules.rows(App.preferences)
    }

    width: parent ? parent.width : 600
    spacing: 24

    SettingsGroup {
        caption: "Off leaves every prompt to the terminal. While the notch is open, Ctrl+Alt+Y allows, Shift+Ctrl+Alt+Y always allows and Ctrl+Alt+N denies."
        SettingsRow {
            title: "Answer permission prompts from Vesh Agent"
            SettingsSwitch {
                objectName: "approveFromNotch"
                isOn: App.preferences.approveFromNotch
                onTurned: on => App.preferences.approveFromNotch = on
            }
        }
    }
    Column {
        width: parent.width
        spacing: 10
        Text {
            text: "Always-allow rules"
            textFormat: Text.PlainText
            font: Theme.font(13.5, Font.DemiBold)
            color: Theme.current.ink
        }
        SettingsGroup {
            objectName: "rulesGroup"
            caption: root.rules.length > 0 ? "Requests that match a rule are allowed without asking." : ""
            Item {
                visible: root.rules.length === 0
                width: parent.width
                height: Math.max(46, hint.implicitHeight)
                Text {
                    id: hint
                    objectName: "rulesHint"
                    x: 14
                    width: parent.width - 28
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Choose “Always allow” on a request and its rule shows up here."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.font(13)
                    color: Theme.current.muted
                }
            }
            Repeater {
                // By position: the same rule may be stored twice.
                model: root.rules.length
                delegate: Column {
                    id: line
                    required property int index
                    readonly property var rule: root.rules[index]
                    objectName: "rule"
                    width: parent.width
                    SettingsDivider { visible: line.index > 0 }
                    SettingsRow {
                        id: row
                        title: line.rule.tool
                        mono: true
                        Text {
                            objectName: "rulePattern"
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, Math.max(0, row.trailingRoom - 34))
                            text: line.rule.shown
                            textFormat: Text.PlainText
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            font: Theme.mono(13)
                            color: line.rule.any ? Theme.current.muted : Theme.current.ink2
                        }
                        IconButton {
                            objectName: "removeRule"
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "xmark"
                            labelSize: 10.5
                            labelWeight: Font.DemiBold
                            tip: "Remove rule"
                            onClicked: SettingsRules.remove(App, line.rule.tool, line.rule.pattern)
                        }
                    }
                }
            }
        }
    }
}
