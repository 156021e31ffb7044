// This computer's part of the setup, one row each: Claude Code's hooks,
// Codex's hooks, and whether Vesh Agent listens for them.
import QtQuick
import QtQuick.Shapes
import Vesh.Dashboard
import Vesh.Kit
import Vesh.Model

Card {
    id: root
    required property SetupModel setup

    objectName: "setupChecklist"
    padding: 0
    implicitHeight: rows.implicitHeight + 8

    Column {
        id: rows
        y: 4
        width: root.width
        Repeater {
            id: repeater
            model: root.setup.checklist
            delegate: Column {
                id: entry
                required property var modelData
                required property int index
                width: rows.width

                Item {
                    id: row
                    objectName: "checkRow_" + entry.modelData.id
                    width: parent.width
                    height: lineHeight + (statusFits ? 0 : whole.height)
                    // What the title and the status share: the row less the
                    // circle, the mark, the spacer of 12 and the button.
                    readonly property real room: Math.max(0, width - lead.x - (mark.visible ? mark.width + lead.spacing : 0)
                                                          - 12 - (action.visible ? action.width + trail.spacing : 0)
                                                          - trail.anchors.rightMargin)
                    // A status too long for what the title leaves, an error
                    // most likely, goes whole on the lines below: it says what
                    // to put right, and cut it would not.
                    readonly property bool statusFits: status.implicitWidth <= Math.max(0, room - title.width)
                    readonly property real lineHeight: statusFits ? 54 : 40

                    Item {
                        id: circle
                        x: 16
                        width: 26
                        height: 20
                        y: (row.lineHeight - height) / 2
                        Rectangle {
                            objectName: "readyCircle"
                            visible: entry.modelData.ready
                            anchors.centerIn: parent
                            width: 20
                            height: 20
                            radius: 10
                            color: Theme.current.green
                            SymbolIcon {
                                anchors.centerIn: parent
                                name: "checkmark"
                                size: 10
                                color: "white"
                            }
                        }
                        Shape {
                            objectName: "pendingCircle"
                            visible: !entry.modelData.ready
                            anchors.centerIn: parent
                            width: 20
                            height: 20
                            antialiasing: true
                            ShapePath {
                                fillColor: "transparent"
                                strokeColor: Qt.alpha(Theme.current.faint, 0.6)
                                strokeWidth: 1.5
                                strokeStyle: ShapePath.DashLine
                                dashPattern: [3 / 1.5, 2.5 / 1.5]
                                PathAngleArc {
                                    centerX: 10; centerY: 10
                                    radiusX: 9.25; radiusY: 9.25
                                    startAngle: -90; sweepAngle: 360
                                }
                            }
                        }
                    }

                    Row {
                        id: lead
                        anchors.left: circle.right
                        anchors.leftMargin: 12
                        y: (row.lineHeight - height) / 2
                        spacing: 12
                        Text {
                            id: title
                            objectName: "title"
                            anchors.verticalCenter: parent.verticalCenter
                            // The name keeps its width; the status gives way first.
                            width: Math.min(implicitWidth, row.room)
                            text: entry.modelData.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: Theme.font(14, Font.Medium)
                            color: Theme.current.ink
                        }
                        AgentMark {
                            id: mark
                            visible: entry.modelData.brand !== ""
                            anchors.verticalCenter: parent.verticalCenter
                            brand: entry.modelData.brand === "" ? "other" : entry.modelData.brand
                            size: 18
                        }
                    }

                    Row {
                        id: trail
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        y: (row.lineHeight - height) / 2
                        spacing: 12
                        readonly property bool hasAction: entry.modelData.actionLabel !== ""
                        Text {
                            id: status
                            // Whichever of the two shows is the row's status.
                            objectName: row.statusFits ? "status" : ""
                            visible: row.statusFits
                            anchors.verticalCenter: parent.verticalCenter
                            // One line, in what the title leaves.
                            width: Math.min(implicitWidth, Math.max(0, row.room - title.width))
                            text: entry.modelData.status
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font: Theme.font(12.5, trail.hasAction ? Font.Normal : Font.Medium)
                            color: !trail.hasAction && entry.modelData.ready ? Theme.current.green : Theme.current.muted
                        }
                        SoftButton {
                            id: action
                            objectName: "action"
                            visible: trail.hasAction
                            anchors.verticalCenter: parent.verticalCenter
                            size: 28
                            text: entry.modelData.actionLabel
                            onClicked: root.setup.perform(entry.modelData.actionKind, entry.modelData.id)
                        }
                    }

                    Text {
                        id: whole
                        objectName: row.statusFits ? "" : "status"
                        visible: !row.statusFits
                        x: lead.x
                        y: row.lineHeight
                        width: row.width - x - trail.anchors.rightMargin
                        bottomPadding: 14
                        text: entry.modelData.status
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.font(12.5)
                        color: Theme.current.muted
                    }
                }

                Rectangle {
                    objectName: "divider"
                    visible: entry.index < repeater.count - 1
                    x: 50
                    width: parent.width - 50
                    height: 1
                    color: Theme.current.line
                }
            }
        }
    }
}
