// The title and subtitle over every page: on the overview a greeting that
// follows the clock and what the agents are doing; the busy spinner while
// usage loads, and the range picker on the usage page.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Vesh.Dashboard
import Vesh.Kit
import Vesh.Model

Item {
    id: root
    property int page: Vesh.Overview
    readonly property bool overview: page === Vesh.Overview

    implicitHeight: Math.max(texts.implicitHeight, trailing.implicitHeight + 2)

    MinuteTicker { id: ticker }

    Column {
        id: texts
        width: parent.width - trailing.width - 16
        spacing: 6
        Text {
            objectName: "pageTitle"
            width: parent.width
            text: root.overview ? HeaderRules.greeting(App.account, ticker.minute) : Pages.title(root.page)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Theme.pageTitle.family
            font.pointSize: Theme.pageTitle.pointSize
            font.weight: Theme.pageTitle.weight
            font.letterSpacing: -0.6
            color: Theme.current.ink
        }
        Text {
            objectName: "pageSubtitle"
            width: parent.width
            text: root.overview ? HeaderRules.overviewSubtitle(App.sessionStatuses) : Pages.subtitle(root.page)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Theme.font(14)
            color: Theme.current.muted
        }
    }

    Row {
        id: trailing
        anchors.right: parent.right
        y: 2
        spacing: 10
        Basic.BusyIndicator {
            objectName: "usageLoading"
            visible: App.usage.isLoading
            running: visible
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 18
            implicitHeight: 18
            rightPadding: 2
        }
        RangePicker {
            id: picker
            objectName: "rangePicker"
            visible: root.page === Vesh.Usage
            anchors.verticalCenter: parent.verticalCenter
            options: ["3M", "6M", "1Y"]
            selection: App.usageRange
            size: 32
            onSelectionEdited: option => App.usageRange = option
            onCustomEdited: (has, start, end) => has ? App.setUsageCustom(start, end) : App.clearUsageCustom()
            function follow() {
                const custom = App.usageCustom
                if (custom) choice.setCustom(custom.start, custom.end)
                else choice.setCustom(new Date(NaN), new Date(NaN))
            }
            Component.onCompleted: follow()
            Connections {
                target: App
                function onUsageCustomChanged() { picker.follow() }
            }
        }
    }
}
