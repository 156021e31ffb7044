import QtQuick
import Vesh.Kit
import Vesh.Notch

// The card's five tabs on a floating capsule. One pill slides to the
// selected tab with the selection spring; the sessions tab carries an orange
// dot while a session needs the user.
Item {
    id: bar
    required property NotchState state
    property bool alert: false
    readonly property int selected: state.tab
    // The pill takes its first place without sliding in.
    property bool settled: false
    Component.onCompleted: Qt.callLater(() => bar.settled = true)

    implicitWidth: row.implicitWidth + 8
    implicitHeight: row.implicitHeight + 8

    SoftShadow {
        anchors.fill: capsule
        anchors.margins: -spread
        anchors.topMargin: -spread + 4
        anchors.bottomMargin: -spread - 4
        cornerRadius: capsule.radius
        blur: 14
        color: Qt.rgba(0, 0, 0, 0.55)
    }

    Rectangle {
        id: capsule
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(44 / 255, 44 / 255, 46 / 255, 0.94)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.09)
    }

    // Where the pill comes to rest: the selected tab's frame once every
    // tab has reached its new width.
    function restingFrame() {
        let x = row.x
        for (let i = 0; i < tabs.count; ++i) {
            const entry = tabs.itemAt(i)
            if (!entry) return Qt.rect(0, 0, 0, 0)
            x += entry.dividerWidth
            if (entry.tab === bar.selected) return Qt.rect(x, row.y, entry.restingWidth, 34)
            x += entry.restingWidth + row.spacing
        }
        return Qt.rect(0, 0, 0, 0)
    }

    Rectangle {
        id: pill
        objectName: "pill"
        readonly property rect target: bar.restingFrame()
        x: target.x
        y: target.y
        width: target.width
        height: 34
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.15)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.08)
        Behavior on x {
            enabled: bar.settled
            NumberAnimation { duration: NotchTabs.spring.duration; easing: NotchTabs.spring.curve }
        }
        Behavior on width {
            enabled: bar.settled
            NumberAnimation { duration: NotchTabs.spring.duration; easing: NotchTabs.spring.curve }
        }
    }

    Row {
        id: row
        x: 4
        y: 4
        spacing: 2

        Repeater {
            id: tabs
            model: NotchTabs.all

            Row {
                id: entry
                required property int modelData
                readonly property int tab: modelData
                readonly property bool isSelected: tab === bar.selected
                readonly property real dividerWidth: divider.visible ? divider.width + row.spacing : 0
                readonly property real restingWidth: isSelected ? 13 + 18 + 6 + title.implicitWidth + 13 : 11 + 18 + 11
                spacing: row.spacing

                Item {
                    id: divider
                    visible: entry.tab === Notch.Voice
                    width: 11
                    height: 34
                    Rectangle {
                        anchors.centerIn: parent
                        width: 1
                        height: 16
                        color: Qt.rgba(1, 1, 1, 0.12)
                    }
                }

                Item {
                    id: button
                    objectName: "tab" + entry.tab
                    width: entry.restingWidth
                    height: 34
                    Behavior on width { NumberAnimation { duration: NotchTabs.spring.duration; easing: NotchTabs.spring.curve } }

                    Item {
                        id: label
                        anchors.fill: parent
                        clip: true
                        scale: area.pressed ? 0.97 : 1
                        Behavior on scale { NumberAnimation { duration: 100; easing.type: Easing.OutQuad } }

                        SymbolIcon {
                            objectName: "tabSymbol"
                            x: entry.isSelected ? 13 : 11
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            size: 13.5
                            name: NotchTabs.symbol(entry.tab, entry.isSelected)
                            color: entry.isSelected ? "white" : Theme.notchMuted
                            Behavior on x { NumberAnimation { duration: NotchTabs.spring.duration; easing: NotchTabs.spring.curve } }
                            Behavior on color { ColorAnimation { duration: NotchTabs.spring.duration } }
                        }
                        Text {
                            id: title
                            objectName: "tabTitle"
                            x: 13 + 18 + 6
                            anchors.verticalCenter: parent.verticalCenter
                            text: NotchTabs.title(entry.tab)
                            textFormat: Text.PlainText
                            font: Theme.font(12.5, Font.DemiBold)
                            color: "white"
                            transformOrigin: Item.Left
                            opacity: entry.isSelected ? 1 : 0
                            scale: entry.isSelected ? 1 : 0.9
                            visible: opacity > 0
                            Behavior on opacity { NumberAnimation { duration: NotchTabs.spring.duration; easing: NotchTabs.spring.curve } }
                            Behavior on scale { NumberAnimation { duration: NotchTabs.spring.duration; easing: NotchTabs.spring.curve } }
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: height / 2
                            color: "black"
                            opacity: area.pressed ? 0.06 : 0
                            Behavior on opacity { NumberAnimation { duration: 100; easing.type: Easing.OutQuad } }
                        }
                    }

                    Rectangle {
                        objectName: "alertDot"
                        visible: entry.tab === Notch.Sessions && bar.alert
                        x: parent.width - width - 6
                        y: 5
                        width: 7
                        height: 7
                        radius: 3.5
                        color: Theme.orange
                        border.width: 1.5
                        border.color: Qt.rgba(44 / 255, 44 / 255, 46 / 255, 1)
                    }

                    MouseArea {
                        id: area
                        objectName: "tabArea"
                        anchors.fill: parent
                        hoverEnabled: true
                        containmentMask: QtObject {
                            function contains(point: point): bool {
                                const r = button.height / 2
                                const cx = Math.min(Math.max(point.x, r), button.width - r)
                                const dx = point.x - cx, dy = point.y - r
                                return dx * dx + dy * dy <= r * r
                            }
                        }
                        onClicked: bar.state.tab = entry.tab
                    }
                    PlainToolTip {
                        visible: area.containsMouse
                        text: NotchTabs.title(entry.tab)
                    }
                }
            }
        }
    }
}
