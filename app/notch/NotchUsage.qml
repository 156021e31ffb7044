import QtQuick
import Vesh.Kit
import Vesh.Model
import Vesh.Notch

// The usage tab: what is left of Claude's (and Codex's) limit windows and how
// the month goes. Reads the latest report only; never starts a scan.
Column {
    id: root
    objectName: "NotchUsage"
    // The report shown; the model's latest by default.
    property var report: App.usage.report

    width: parent ? parent.width : 572
    spacing: 10

    UsageTabModel {
        id: usage
        report: root.report
    }

    NotchUsageLimitCard {
        objectName: "claudeCard"
        width: root.width
        brand: "claude"
        title: "Claude"
        rows: usage.claudeRows
        tip: "Estimated from local transcripts: your busiest past window counts as 100%."
    }

    NotchUsageLimitCard {
        objectName: "codexCard"
        width: root.width
        visible: usage.hasCodex
        brand: "codex"
        title: "Codex"
        rows: usage.codexRows
    }

    Rectangle {
        objectName: "activityCard"
        width: root.width
        height: activity.implicitHeight + 28
        radius: 16
        color: Theme.notchCard

        Column {
            id: activity
            x: 14; y: 14
            width: parent.width - 28
            spacing: 12

            Item {
                width: parent.width
                height: Math.max(activityTitle.implicitHeight, monthTitle.implicitHeight)
                Text {
                    id: activityTitle
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Activity"
                    font: Theme.font(14, Font.DemiBold)
                    color: Theme.notchText
                }
                Text {
                    id: monthTitle
                    objectName: "monthTitle"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: usage.monthTitle
                    textFormat: Text.PlainText
                    font: Theme.font(12.5)
                    color: Theme.notchMuted
                }
            }

            Row {
                id: figures
                width: parent.width
                readonly property real share: width / 4
                NotchUsageStat { objectName: "tokensStat"; width: figures.share; value: usage.tokensText; label: "Tokens" }
                NotchUsageStat { objectName: "costStat"; width: figures.share; value: usage.costText; label: "Cost" }
                NotchUsageStat {
                    objectName: "forecastStat"
                    width: figures.share
                    value: usage.forecastText
                    label: "By month end"
                    tip: "What this month will cost if you keep spending at this month's daily pace"
                }
                NotchUsageStat { objectName: "activeDaysStat"; width: figures.share; value: usage.activeDaysText; label: "Active days" }
            }

            NotchUsageMeter {
                width: parent.width
                days: usage.meter
                model: usage
            }
        }
    }
}
