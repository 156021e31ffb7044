// Is Vesh Agent ready to speak for the agents, and where its updates reach
// the user: the status banner, this computer's checklist with a tip, and the
// notch card.
import QtQuick
import Vesh.Dashboard
import Vesh.Kit
import Vesh.Model

Column {
    id: root
    objectName: "OverviewPage"
    spacing: 22

    SetupModel {
        id: setupModel
        app: App
    }

    OverviewBanner {
        width: root.width
        setup: setupModel
    }

    // Two columns side by side; where that would leave the checklist less
    // than 400 wide (a 1024-wide screen), the notch card goes below it.
    Item {
        id: columns
        readonly property bool stacked: width - 400 - 28 < 400
        objectName: "overviewColumns"
        width: root.width
        height: stacked ? here.height + 22 + there.height : Math.max(here.height, there.height)

        Column {
            id: here
            width: columns.stacked ? parent.width : parent.width - 400 - 28
            spacing: 12
            SectionLabel {
                text: "On this computer"
                textColor: Theme.current.faint
            }
            SetupChecklist {
                width: parent.width
                setup: setupModel
            }
            Rectangle {
                objectName: "tipCard"
                width: parent.width
                height: tipRow.implicitHeight + 28
                radius: 14
                color: Theme.current.well
                Row {
                    id: tipRow
                    x: 16
                    y: 14
                    width: parent.width - 32
                    spacing: 12
                    Item {
                        width: 26
                        height: 16
                        SymbolIcon {
                            y: 1
                            name: "lightbulb"
                            size: 13
                            color: Theme.current.muted
                        }
                    }
                    Column {
                        width: parent.width - 38
                        spacing: 3
                        Text {
                            width: parent.width
                            text: "Session not showing up?"
                            textFormat: Text.PlainText
                            font: Theme.font(13.5, Font.DemiBold)
                            color: Theme.current.ink
                        }
                        Text {
                            width: parent.width
                            text: "Agents read their hooks when they start. Restart any Claude Code or Codex session that was already open when you connected."
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            lineHeightMode: Text.FixedHeight
                            lineHeight: Math.ceil(fontInfo.pixelSize * 1.2) + 2
                            font: Theme.font(12.5)
                            color: Theme.current.ink2
                        }
                    }
                }
            }
        }

        Column {
            id: there
            x: columns.stacked ? 0 : here.width + 28
            y: columns.stacked ? here.height + 22 : 0
            width: columns.stacked ? parent.width : 400
            spacing: 12
            SectionLabel {
                text: "Where you'll hear from it"
                textColor: Theme.current.faint
            }
            NotchFeatureCard {
                width: parent.width
            }
        }
    }
}
