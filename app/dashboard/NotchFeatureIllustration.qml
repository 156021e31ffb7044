// A screen whose top edge has opened into a permission card: wallpaper, a
// terminal, the top bar and the notch card hanging from the edge. Drawn
// only; nothing here is live.
import QtQuick
import Vesh.Dashboard
import Vesh.Kit

Item {
    id: root
    clip: true

    OverviewShape {
        anchors.fill: parent
        radius: 18
        fill: Theme.current.wallpaper
    }

    // The terminal, only partly on view.
    Item {
        objectName: "illustrationTerminal"
        x: 36
        y: 128
        width: parent.width - 72
        height: 160
        SoftShadow {
            anchors.fill: parent
            anchors.margins: -spread
            cornerRadius: 10
            blur: 10
            offsetY: 2
            color: Qt.rgba(0, 0, 0, 0.08)
        }
        OverviewShape {
            anchors.fill: parent
            radius: 10
            fill: "white"
        }
        Row {
            x: 10
            height: 22
            spacing: 6
            Repeater {
                model: ["#ec6a5e", "#f4bf4f", "#61c554"]
                delegate: Rectangle {
                    required property string modelData
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8; height: 8; radius: 4
                    color: modelData
                }
            }
        }
        Column {
            x: 12
            y: 26
            spacing: 7
            Row {
                spacing: 6
                Text {
                    text: "\u203A"
                    textFormat: Text.PlainText
                    font: Theme.mono(10.5)
                    color: Theme.orange
                }
                Text {
                    text: "migrate billing to usage-based plans"
                    textFormat: Text.PlainText
                    font: Theme.mono(10.5)
                    color: Theme.current.ink2
                }
            }
            Rectangle { width: 150; height: 5; radius: 2.5; color: Qt.alpha(Theme.current.ink, 0.1) }
            Rectangle { width: 210; height: 5; radius: 2.5; color: Qt.alpha(Theme.current.ink, 0.1) }
        }
    }

    // The desktop's top bar.
    OverviewShape {
        width: parent.width
        height: 24
        radius: 18
        fill: Qt.rgba(1, 1, 1, 0.45)
    }
    Row {
        x: 14
        height: 24
        spacing: 12
        Repeater {
            model: [34, 26, 30, 22]
            delegate: Rectangle {
                required property int modelData
                anchors.verticalCenter: parent.verticalCenter
                width: modelData; height: 5; radius: 2.5
                color: Qt.alpha(Theme.current.ink, 0.16)
            }
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 14
        height: 24
        spacing: 12
        Repeater {
            model: [14, 14, 40]
            delegate: Rectangle {
                required property int modelData
                anchors.verticalCenter: parent.verticalCenter
                width: modelData; height: 5; radius: 2.5
                color: Qt.alpha(Theme.current.ink, 0.16)
            }
        }
    }

    // The notch, opened into a permission card.
    Item {
        id: notch
        anchors.horizontalCenter: parent.horizontalCenter
        width: 300
        height: card.implicitHeight + 40
        SoftShadow {
            anchors.fill: parent
            anchors.margins: -spread
            cornerRadius: 22
            blur: 18
            offsetY: 10
            color: Qt.rgba(0, 0, 0, 0.22)
        }
        OverviewShape {
            anchors.fill: parent
            radius: 22
            roundTop: false
            fill: "black"
            stroke: Qt.rgba(228 / 255, 90 / 255, 18 / 255, 0.55)
            strokeWidth: 1
        }
        Column {
            id: card
            x: 14
            y: 26
            width: parent.width - 28
            spacing: 10
            Item {
                width: parent.width
                height: 20
                AgentMark {
                    id: mark
                    brand: "codex"
                    size: 20
                }
                Text {
                    anchors.left: mark.right
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Migrate billing"
                    textFormat: Text.PlainText
                    font: Theme.font(13, Font.DemiBold)
                    color: "white"
                }
                Text {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Needs you"
                    textFormat: Text.PlainText
                    font: Theme.font(11.5, Font.DemiBold)
                    color: Theme.orange
                }
            }
            Rectangle {
                width: parent.width
                height: 30
                radius: 8
                color: Qt.rgba(1, 1, 1, 0.08)
                Text {
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: "pnpm prisma migrate deploy"
                    textFormat: Text.PlainText
                    font: Theme.mono(12)
                    color: Qt.rgba(1, 1, 1, 0.92)
                }
            }
            Row {
                width: parent.width
                spacing: 6
                Repeater {
                    model: [{ label: "Deny", keys: NotchCardRules.denyKeys, tint: "#b9483f" },
                            { label: "Allow", keys: NotchCardRules.allowKeys, tint: "#3e8e5a" }]
                    delegate: Rectangle {
                        required property var modelData
                        width: (card.width - 6) / 2
                        height: 28
                        radius: 14
                        color: modelData.tint
                        Row {
                            anchors.centerIn: parent
                            spacing: 5
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.label
                                textFormat: Text.PlainText
                                font: Theme.font(12, Font.Bold)
                                color: "white"
                            }
                            Text {
                                objectName: "illustrationKeys"
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.keys
                                textFormat: Text.PlainText
                                font: Theme.font(10.5, Font.DemiBold)
                                color: "white"
                                opacity: 0.7
                            }
                        }
                    }
                }
            }
        }
    }
}
