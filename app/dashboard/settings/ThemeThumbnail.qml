import QtQuick
import Vesh.Settings
import Vesh.Kit

// A miniature of the dashboard painted with one palette (never the active one).
Item {
    id: root
    property var palette: Theme.classic

    clip: true

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: root.palette.window
    }

    // Side column.
    Column {
        x: 8
        y: 10
        width: 58
        spacing: 7
        Item {
            width: 30
            height: 5 + 4
            Rectangle { width: 30; height: 5; radius: 2.5; color: root.palette.ink }
        }
        Rectangle {
            width: selectedRow.width + 8
            height: selectedRow.height + 8
            radius: 5
            color: "white"
            Row {
                id: selectedRow
                x: 4
                y: 4
                spacing: 5
                Rectangle { width: 10; height: 10; radius: 3; color: root.palette.accent }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24; height: 4; radius: 2; color: root.palette.accent
                }
            }
        }
        Repeater {
            model: [28, 22, 30, 18]
            delegate: Row {
                required property int modelData
                x: 4
                spacing: 5
                Rectangle { width: 10; height: 10; radius: 3; color: Qt.alpha(root.palette.ink2, 0.25) }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: modelData; height: 4; radius: 2; color: Qt.alpha(root.palette.ink2, 0.25)
                }
            }
        }
    }

    // Main panel: left corners rounded, right edge square.
    Item {
        id: panel
        x: 66
        y: 8
        width: root.width - 66
        height: root.height - 16
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: root.palette.panel
        }
        Rectangle {
            anchors.right: parent.right
            width: 10
            height: parent.height
            color: root.palette.panel
        }
        Column {
            x: 8
            y: 8
            width: parent.width - 16
            spacing: 6
            Rectangle { width: 62; height: 6; radius: 3; color: root.palette.ink }
            Rectangle {
                width: parent.width
                height: 22
                radius: 5
                color: root.palette.bannerGround
                border.width: 0.5
                border.color: root.palette.bannerBorder
                Rectangle {
                    x: 6
                    anchors.verticalCenter: parent.verticalCenter
                    width: 11; height: 11; radius: 5.5
                    color: "transparent"
                    border.width: 1.5
                    border.color: root.palette.bannerProgress
                }
                Column {
                    x: 22
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 3
                    Rectangle { width: 46; height: 4; radius: 2; color: root.palette.bannerInk }
                    Rectangle { width: 34; height: 3; radius: 1.5; color: Qt.alpha(root.palette.bannerInk, 0.35) }
                }
                Row {
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 5
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: ":+*#"
                        textFormat: Text.PlainText
                        font: Theme.mono(6, Font.Bold)
                        color: root.palette.bannerGlyph
                    }
                    Rectangle { width: 18; height: 8; radius: 4; color: root.palette.bannerInk }
                }
            }
            Row {
                width: parent.width
                spacing: 5
                Repeater {
                    model: [false, true]
                    delegate: Rectangle {
                        required property bool modelData
                        width: (parent.width - 5) / 2
                        height: 6 + 3 + 4 + 20 + 6
                        radius: 5
                        color: "white"
                        Column {
                            x: 6
                            y: 6
                            width: parent.width - 12
                            spacing: 4
                            Rectangle { width: 26; height: 3; radius: 1.5; color: Qt.alpha(root.palette.ink2, 0.35) }
                            ThemeMiniChart {
                                width: parent.width
                                height: 20
                                values: ThemeTiles.chartValues(modelData)
                                color: modelData ? root.palette.spendLine : Qt.alpha(root.palette.ink2, 0.35)
                            }
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.06)
    }
}
