import QtQuick
import QtQuick.Controls.Basic
import Vesh.Kit
import Vesh.Updates

// The release notes: a header, a rule, and one row per highlight in a list
// that grows with its rows up to 300 points and scrolls beyond.
Item {
    id: root
    required property UpdatePrompt card
    property real topPadding: 0

    implicitHeight: topPadding + box.height

    Rectangle {
        id: box
        y: root.topPadding
        width: root.width
        height: stack.implicitHeight
        radius: 14
        color: UpdateLook.white(0.05)
        border.width: 1
        border.color: UpdateLook.white(0.09)

        Column {
            id: stack
            width: parent.width

            Row {
                padding: 14
                spacing: 10
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 22
                    height: 22
                    radius: 6
                    gradient: Gradient {
                        GradientStop { position: 0; color: Qt.rgba(255 / 255, 179 / 255, 64 / 255, 1) }
                        GradientStop { position: 1; color: Qt.rgba(245 / 255, 130 / 255, 31 / 255, 1) }
                    }
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: "star.fill"
                        size: 11
                        color: "#ffffff"
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Highlights"
                    color: UpdateLook.text
                    font: Theme.font(14, Font.DemiBold)
                }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: UpdateLook.white(0.08)
            }
            // Rows are made as they scroll into view: a record may hold
            // thousands of them.
            ListView {
                id: list
                objectName: "highlightsList"
                width: parent.width
                height: Math.min(contentHeight, 300)
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                spacing: 12
                model: root.card.highlightCount
                header: Item { width: 1; height: 16 }
                footer: Item { width: 1; height: 16 }
                ScrollBar.vertical: ScrollBar {
                    policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    contentItem: Rectangle {
                        implicitWidth: 6
                        radius: 3
                        color: UpdateLook.white(0.35)
                    }
                }

                delegate: Row {
                    required property int index
                    x: 16
                    width: list.width - 32
                    spacing: 8
                    Text {
                        id: bullet
                        text: "\u2022"
                        color: UpdateLook.white(0.6)
                        font: Theme.font(13)
                    }
                    TextEdit {
                        objectName: "highlightText"
                        width: parent.width - bullet.width - parent.spacing
                        readOnly: true
                        selectByMouse: false
                        activeFocusOnPress: false
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        color: UpdateLook.text
                        font: Theme.font(13)
                        Component.onCompleted: root.card.writeHighlight(textDocument, index)
                    }
                }
            }
        }
    }
}
