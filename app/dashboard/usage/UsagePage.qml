import QtQuick
import Vesh.Kit
import Vesh.Model
import Vesh.Usage

// The usage page: four small trend cards, the spend growth and daily tokens
// charts, and the most recent sessions, over the period the header chose.
Column {
    id: page
    objectName: "UsagePage"
    readonly property alias figures: figures
    readonly property alias sessionsTable: table
    spacing: 16

    UsageFigures {
        id: figures
        app: App
    }

    Row {
        id: cards
        width: page.width
        spacing: 14
        readonly property real cardWidth: (width - 3 * spacing) / 4

        SparkCard {
            objectName: "totalSpendCard"
            width: cards.cardWidth
            title: "Total spend"
            value: figures.totalSpend
            format: v => Format.usdWhole(v)
            points: figures.spendPoints
            labels: figures.bucketLabels
            flat: figures.flatPoints
            UsageDelta {
                value: figures.spendChange
                suffix: "%"
                invert: true
                decimals: 0
                help: figures.caption
            }
        }
        SparkCard {
            objectName: "peakDayCard"
            width: cards.cardWidth
            title: "Peak day"
            value: figures.peakSpend
            format: v => Format.usd(v)
            points: figures.peakPoints
            labels: figures.peakLabels
            flat: figures.flatPoints
            Text {
                objectName: "peakDayLabel"
                visible: text !== ""
                text: figures.peakLabel
                textFormat: Text.PlainText
                font: Theme.font(13, Font.Medium)
                color: Theme.current.muted
            }
        }
        SparkCard {
            objectName: "cacheRateCard"
            width: cards.cardWidth
            title: "Cache hit rate"
            value: figures.ratePercent
            format: v => Format.percent(v, 1)
            points: figures.ratePoints
            labels: figures.bucketLabels
            flat: figures.flatPoints
            floor: figures.rateFloor
            UsageDelta {
                value: figures.rateChange
                suffix: " pts"
                invert: false
                decimals: 1
                help: figures.caption
            }
        }
        SparkCard {
            objectName: "tokensCard"
            width: cards.cardWidth
            title: "Tokens"
            value: figures.tokens
            format: v => Format.tokens(v)
            points: figures.tokenPoints
            labels: figures.bucketLabels
            flat: figures.flatPoints
            UsageDelta {
                value: figures.tokenChange
                suffix: "%"
                invert: true
                decimals: 0
                help: figures.caption
            }
        }
    }

    Row {
        id: charts
        width: page.width
        spacing: 14

        UsageChartCard {
            objectName: "spendGrowthCard"
            width: (charts.width - charts.spacing) / 2
            title: "Spend growth"
            hasBadge: true
            badge: figures.periodLabel
            headline: [
                RollingNumber {
                    objectName: "spendGrowthTotal"
                    value: figures.totalSpend
                    text: Format.usdWhole(figures.totalSpend)
                    size: 24
                },
                UsageChangeChip {
                    objectName: "spendGrowthChip"
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    value: figures.spendChange
                    help: figures.caption
                }
            ]
            chart: TrendChart {
                objectName: "spendGrowthChart"
                y: 6
                width: parent ? parent.width : 0
                height: 220
                points: figures.growthPoints
                color: Theme.current.spendLine
                axes: true
                floor: 0
                tip: i => figures.growthTip(i)
            }
        }
        UsageChartCard {
            objectName: "dailyTokensCard"
            width: (charts.width - charts.spacing) / 2
            title: "Daily tokens"
            headline: [
                RollingNumber {
                    objectName: "dailyTokensAverage"
                    value: figures.dailyAverage
                    text: Format.tokens(Math.floor(figures.dailyAverage))
                    size: 24
                },
                Text {
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    text: "a day on average"
                    textFormat: Text.PlainText
                    font: Theme.font(13)
                    color: Theme.current.muted
                }
            ]
            chart: TrendChart {
                objectName: "dailyTokensChart"
                y: 6
                width: parent ? parent.width : 0
                height: 220
                points: figures.dailyTokenPoints
                color: Theme.current.spendLine
                axes: true
                floor: 0
                unit: TrendScale.Tokens
                tip: i => figures.tokensTip(i)
            }
        }
    }

    Card {
        objectName: "recentSessionsCard"
        width: page.width
        padding: 18
        Column {
            width: parent.width
            spacing: 14
            Text {
                text: "Recent sessions"
                textFormat: Text.PlainText
                font: Theme.font(15, Font.DemiBold)
                color: Theme.current.ink
            }
            SessionsTable {
                id: table
                width: parent.width
                rows: figures.recentSessions
                selectable: false
            }
        }
    }
}
