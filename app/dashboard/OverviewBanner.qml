// The overview's status banner: how many checks are done, the next thing to
// do and its button (and the page it could not open in a browser, to copy),
// or, once everything is in place, a test update.
import QtQuick
import Vesh.Dashboard
import Vesh.Kit
import Vesh.Model

Item {
    id: root
    required property SetupModel setup
    readonly property bool ready: setup.fullySetUp
    readonly property var blocker: setup.blocker
    readonly property int total: setup.checks.length

    objectName: "statusBanner"
    implicitHeight: Math.max(42, textBlock.implicitHeight, button.height) + 36

    Rectangle {
        objectName: "bannerGround"
        anchors.fill: parent
        radius: 18
        color: Theme.current.bannerGround
    }
    AsciiField {
        objectName: "asciiField"
        anchors.fill: parent
        tint: Theme.current.bannerGlyph
    }

    Item {
        id: badge
        objectName: "bannerBadge"
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        width: 42
        height: 42
        Rectangle {
            anchors.fill: parent
            radius: 21
            color: root.ready ? Theme.current.bannerProgress : "white"
        }
        ProgressRing {
            objectName: "bannerRing"
            visible: !root.ready
            anchors.fill: parent
            anchors.margins: 3
            fraction: root.total > 0 ? root.setup.done / root.total : 0
            lineWidth: 3.5
            color: Theme.current.bannerProgress
        }
        SymbolIcon {
            anchors.centerIn: parent
            name: root.ready ? "checkmark" : "arrow.right"
            size: root.ready ? 15 : 13
            color: root.ready ? "white" : Theme.current.bannerProgress
        }
    }

    // The ground behind the text hides the field, which fades in after it.
    Row {
        x: textBlock.x
        y: 0
        height: parent.height
        Rectangle {
            width: Math.max(0, textBlock.width - 40)
            height: parent.height
            color: Theme.current.bannerGround
        }
        Rectangle {
            width: 40
            height: parent.height
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Theme.current.bannerGround }
                GradientStop { position: 1; color: Qt.alpha(Theme.current.bannerGround, 0) }
            }
        }
    }

    Column {
        id: textBlock
        x: badge.x + badge.width + 16
        anchors.verticalCenter: parent.verticalCenter
        // Keeps its width before the button gives way; 40 of room after it.
        readonly property real room: Math.max(0, root.width - x - 20 - 40 - (button.visible ? button.width + 16 : 0)
                                                 - (copy.visible ? copy.width + 10 : 0))
        width: Math.max(title.width, sentence.width, progress.visible ? progress.width : 0) + 40
        spacing: 4
        Text {
            id: title
            objectName: "bannerTitle"
            width: Math.min(implicitWidth, textBlock.room)
            text: root.ready ? "Everything is in place." : "Finish setting up Vesh Agent"
            textFormat: Text.PlainText
            font.family: Theme.textFamily
            font.pointSize: Theme.pt(18)
            font.weight: Font.DemiBold
            font.letterSpacing: -0.2
            color: Theme.current.bannerInk
        }
        Text {
            id: sentence
            objectName: "bannerSentence"
            width: Math.min(implicitWidth, textBlock.room)
            text: root.ready ? "Vesh Agent will speak up when an agent finishes or needs you."
                 : root.blocker ? root.blocker.next : "A couple of things are left."
            textFormat: Text.PlainText
            // A reason beside two buttons takes a second line on a small screen.
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 2
            font: Theme.font(13.5)
            color: Qt.alpha(Theme.current.bannerInk, 0.68)
        }
        Row {
            id: progress
            objectName: "bannerProgress"
            visible: !root.ready
            topPadding: 4
            spacing: 8
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Repeater {
                    model: root.total
                    delegate: Rectangle {
                        required property int index
                        objectName: "capsule" + index
                        width: 22
                        height: 4
                        radius: 2
                        color: index < root.setup.done ? Theme.current.bannerProgress : Theme.current.bannerTrack
                    }
                }
            }
            Text {
                objectName: "bannerCount"
                anchors.verticalCenter: parent.verticalCenter
                text: root.setup.done + " of " + root.total + " done"
                textFormat: Text.PlainText
                font: Theme.mono(12, Font.Medium)
                color: Qt.alpha(Theme.current.bannerInk, 0.55)
            }
        }
    }

    CopyButton {
        id: copy
        visible: !root.ready && address !== ""
        anchors.right: button.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        size: 36
        address: root.blocker ? root.blocker.address : ""
    }

    PrimaryButton {
        id: button
        objectName: "bannerButton"
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        visible: root.ready || (root.blocker !== null && root.blocker !== undefined && root.blocker.actionLabel !== "")
        color: Theme.current.bannerInk
        size: 36
        enabled: !(root.ready && App.isPlayingTest)
        symbol: root.ready ? (App.isPlayingTest ? "waveform" : "play.fill") : ""
        text: root.ready ? (App.isPlayingTest ? "Speaking…" : "Hear a test update")
            : root.blocker ? root.blocker.actionLabel : ""
        onClicked: {
            if (root.ready) App.sendTestUpdate()
            else root.setup.perform(root.blocker.actionKind, root.blocker.id)
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: "transparent"
        border.width: 1
        border.color: Theme.current.bannerBorder
    }
}
