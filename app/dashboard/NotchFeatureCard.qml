// Where updates reach the user: the notch, its answer keys, and a button
// that opens it for a few seconds.
import QtQuick
import Vesh.Dashboard
import Vesh.Kit
import Vesh.Model

Item {
    id: root
    objectName: "notchCard"
    implicitHeight: illustration.height + body.implicitHeight

    SoftShadow {
        anchors.fill: ground
        anchors.margins: -spread
        cornerRadius: 18
        blur: 10
        offsetY: 3
        color: Qt.rgba(0, 0, 0, 0.035)
    }
    Rectangle {
        id: ground
        anchors.fill: parent
        radius: 18
        color: Theme.card
    }

    NotchFeatureIllustration {
        id: illustration
        width: parent.width
        height: 196
    }

    Column {
        id: body
        y: illustration.height
        width: parent.width
        padding: 18
        spacing: 8
        Text {
            width: parent.width - 36
            text: "Answer agents from the notch"
            textFormat: Text.PlainText
            font: Theme.font(16, Font.DemiBold)
            color: Theme.current.ink
        }
        Text {
            width: parent.width - 36
            text: "Hover the top of your screen to see every session. When an agent needs permission, the notch opens on its own and reads it out."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: Math.ceil(fontInfo.pixelSize * 1.2) + 2
            font: Theme.font(13)
            color: Theme.current.ink2
        }
        Flow {
            objectName: "shortcuts"
            // Without global keys on this desktop the caps would promise nothing.
            visible: NotchCardRules.hotKeysAvailable
            width: parent.width - 36
            topPadding: 4
            spacing: 14
            Repeater {
                model: NotchCardRules.shortcuts
                delegate: Row {
                    required property var modelData
                    spacing: 6
                    Kbd {
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.keys
                        dark: false
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.label
                        textFormat: Text.PlainText
                        font: Theme.font(12.5)
                        color: Theme.current.muted
                    }
                }
            }
        }
        Item {
            width: 1
            height: 8 + showMe.height
            PrimaryButton {
                id: showMe
                objectName: "showMe"
                y: 8
                color: Theme.current.ink
                size: 32
                text: "Show me"
                symbol: "arrow.up.right"
                enabled: App.preferences.notchEnabled
                tip: NotchCardRules.showMeTip(enabled)
                onClicked: App.notchPeekTick = App.notchPeekTick + 1
            }
        }
    }
}
