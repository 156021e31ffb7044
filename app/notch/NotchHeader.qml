import QtQuick
import QtQuick.Layouts
import Vesh.Kit
import Vesh.Model
import Vesh.Notch

// The card's header: the tab's title, refresh, the five-hour limits, the
// month's spend, and pin, mute and settings at the right edge.
RowLayout {
    id: header
    required property NotchState state
    property var controller: null
    readonly property var report: App.usage.report
    readonly property var codexWindow: NotchHeaderRules.codexWindow(report)

    spacing: 8

    // A round 30-point button; `active` draws it raised.
    component HeaderButton: Item {
        id: button
        property string symbol: ""
        property bool active: false
        property string tip: ""
        signal clicked()

        implicitWidth: 30
        implicitHeight: 30

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: button.active ? Theme.notchCardRaised : "transparent"
        }
        SymbolIcon {
            id: icon
            anchors.centerIn: parent
            name: button.symbol
            size: 12
            color: button.active ? "white" : Theme.notchText
            opacity: button.active ? 1 : 0.85
            // A new symbol grows in over the old one.
            onNameChanged: swap.restart()
            NumberAnimation {
                id: swap
                target: icon
                property: "scale"
                from: 0.5
                to: 1
                duration: 200
                easing.type: Easing.OutBack
            }
        }
        MouseArea {
            id: area
            objectName: button.objectName + "Area"
            anchors.fill: parent
            hoverEnabled: true
            containmentMask: QtObject {
                function contains(point: point): bool {
                    const dx = point.x - button.width / 2, dy = point.y - button.height / 2
                    return dx * dx + dy * dy <= button.width * button.width / 4
                }
            }
            onClicked: button.clicked()
        }
        PlainToolTip {
            visible: area.containsMouse
            text: button.tip
        }
    }

    Text {
        objectName: "headerTitle"
        text: NotchTabs.title(header.state.tab)
        textFormat: Text.PlainText
        font: Theme.font(17, Font.Bold)
        color: Theme.notchText
    }

    RefreshButton {
        objectName: "refresh"
        spinning: App.usage.isLoading
        onTapped: {
            App.usage.refresh()
            App.servers.refresh()
        }
    }

    MinuteTicker {
        id: minute
        running: header.visible
    }

    Rectangle {
        objectName: "limitsPill"
        implicitWidth: wings.implicitWidth + 18
        implicitHeight: 24
        radius: 7
        color: Theme.notchCard
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.06)

        Row {
            id: wings
            x: 9
            anchors.verticalCenter: parent.verticalCenter
            spacing: 9

            LimitWing {
                objectName: "claudeWing"
                brand: "claude"
                window: NotchHeaderRules.claudeWindow(header.report)
                now: minute.now
                tip: NotchHeaderRules.claudeTip
            }
            Rectangle {
                objectName: "wingDivider"
                visible: header.codexWindow !== undefined && header.codexWindow !== null
                anchors.verticalCenter: parent.verticalCenter
                width: 1
                height: 12
                color: Qt.rgba(1, 1, 1, 0.12)
            }
            LimitWing {
                objectName: "codexWing"
                visible: header.codexWindow !== undefined && header.codexWindow !== null
                brand: "codex"
                window: header.codexWindow
                now: minute.now
                tip: NotchHeaderRules.codexTip
            }
        }
    }

    Rectangle {
        objectName: "monthChip"
        implicitWidth: chip.implicitWidth + 16
        implicitHeight: 24
        radius: 7
        color: Theme.notchCard
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.06)

        Row {
            id: chip
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 5
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "calendar"
                size: 10
                color: Theme.notchMuted
            }
            Text {
                objectName: "monthText"
                anchors.verticalCenter: parent.verticalCenter
                text: NotchHeaderRules.monthChip(header.report)
                textFormat: Text.PlainText
                font: Theme.mono(11, Font.DemiBold)
                color: Theme.notchText
                opacity: 0.9
            }
        }
    }

    Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }

    HeaderButton {
        objectName: "pin"
        symbol: NotchHeaderRules.pinSymbol(header.state.pinned)
        active: header.state.pinned
        tip: NotchHeaderRules.pinTip(header.state.pinned)
        onClicked: header.state.pinned = !header.state.pinned
    }
    HeaderButton {
        objectName: "mute"
        symbol: NotchHeaderRules.muteSymbol(App.muted)
        tip: NotchHeaderRules.muteTip(App.muted)
        // The model saves the setting, tells the engine and, on muting, stops the line playing.
        onClicked: App.muted = !App.muted
    }
    HeaderButton {
        objectName: "settings"
        symbol: "gearshape"
        tip: "Settings"
        onClicked: if (header.controller) header.controller.openDashboard(NotchHeaderRules.settingsPage)
    }
}
