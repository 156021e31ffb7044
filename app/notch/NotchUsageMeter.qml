import QtQuick
import Vesh.Kit

// One column of six cells per day of the month; the columns fill from the
// left when the meter appears, and today's marker pulses.
Row {
    id: root
    objectName: "monthMeter"
    property var days: []  // MeterDay
    property var model     // UsageTabModel: the cell colours
    property bool lit: false
    property real pulse: 0  // today's marker, 0 to 1

    spacing: 4
    readonly property real columnWidth: days.length > 0 ? (width - spacing * (days.length - 1)) / days.length : 0

    // Unlit when it appears, lit a moment later.
    Timer {
        interval: 80
        running: true
        onTriggered: root.lit = true
    }

    Repeater {
        model: root.days
        delegate: Column {
            id: day
            required property var modelData
            required property int index
            objectName: "meterDay"
            width: root.columnWidth
            spacing: 5
            readonly property bool glowing: modelData.today && modelData.level > 0 && root.lit

            Item {
                width: parent.width
                height: column.height
                Loader {
                    // the glow of today's column; the other days have none to draw
                    active: day.modelData.today
                    sourceComponent: SoftShadow {
                        x: -spread
                        y: -spread
                        width: column.width + 2 * spread
                        height: column.height + 2 * spread
                        cornerRadius: 1.5
                        blur: 5
                        color: Qt.rgba(61 / 255, 220 / 255, 132 / 255, 0.45)
                        opacity: day.glowing ? 1 : 0
                        Behavior on opacity {
                            SequentialAnimation {
                                PauseAnimation { duration: day.modelData.day * 14 }
                                NumberAnimation { duration: 280; easing.type: Easing.OutQuad }
                            }
                        }
                    }
                }
                Column {
                    id: column
                    width: parent.width
                    spacing: 2.5
                    Repeater {
                        model: 6
                        delegate: Rectangle {
                            required property int index
                            objectName: "meterCell"
                            readonly property int cell: 5 - index
                            width: column.width
                            height: 4.5
                            radius: 1.5
                            color: root.model.cellColor(cell, day.modelData.level, day.modelData.today,
                                                        day.modelData.future, root.lit)
                            Behavior on color {
                                SequentialAnimation {
                                    PauseAnimation { duration: day.modelData.day * 14 }
                                    ColorAnimation { duration: 280; easing.type: Easing.OutQuad }
                                }
                            }
                        }
                    }
                }
            }

            Rectangle {
                objectName: "todayMarker"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 4; height: 4; radius: 1
                color: Qt.rgba(61 / 255, 220 / 255, 132 / 255, 1)
                opacity: day.modelData.today ? 0.3 + 0.7 * root.pulse : 0
            }

            HoverHandler { id: hover }
            PlainToolTip {
                visible: hover.hovered
                text: day.modelData.tooltip
            }
        }
    }

    // Today's marker pulses (0.8 s each way, easing in and out) while the
    // meter is shown. Stepped 10 times a second rather than at the display's
    // rate: the marker is 4 px, and every frame repaints the whole card.
    property real pulseStart: 0
    Timer {
        interval: 100
        repeat: true
        running: root.lit && root.visible
        onRunningChanged: if (running) root.pulseStart = Date.now()
        onTriggered: {
            const t = ((Date.now() - root.pulseStart) % 1600) / 800
            const x = t <= 1 ? t : 2 - t
            root.pulse = x < 0.5 ? 2 * x * x : 1 - Math.pow(2 - 2 * x, 2) / 2
        }
    }
}
