import QtQuick
import Vesh.Kit

// One spoken update: kind badge, the spoken text (verbatim), the session's
// name and time, and a replay / stop button.
Item {
    id: root
    // "Approval", "Summary" or "StopFailure".
    property string kind: "Summary"
    property string text: ""
    property string sessionName: "Session"
    property date at: new Date()
    property bool playing: false
    // False when its audio could not be played: the row says so.
    property bool played: true
    signal replay()

    readonly property var badge: SpokenRows.badge(kind, Theme.current, played)

    implicitWidth: 360
    implicitHeight: Math.max(texts.implicitHeight, 28) + 12

    Rectangle {
        id: badgeDisc
        objectName: "badge"
        x: 0; y: 6
        width: 26; height: 26; radius: 13
        color: Qt.alpha(root.badge.color, 0.14)
        SymbolIcon {
            anchors.centerIn: parent
            name: root.badge.symbol
            size: 11
            color: root.badge.color
        }
    }

    Column {
        id: texts
        x: badgeDisc.width + 11
        y: 6
        width: Math.max(0, root.width - x - 8 - replayButton.width)
        spacing: 3
        Text {
            objectName: "spokenText"
            width: parent.width
            text: root.text
            textFormat: Text.PlainText
            font: Theme.font(13)
            color: Theme.current.ink
            lineHeightMode: Text.FixedHeight
            lineHeight: fontMetrics.lineSpacing + 1.5
            wrapMode: Text.Wrap
            FontMetrics { id: fontMetrics; font: Theme.font(13) }
        }
        Text {
            objectName: "meta"
            width: parent.width
            text: (root.played ? "" : "Not played · ") + SpokenRows.metaLine(root.sessionName, root.at)
            textFormat: Text.PlainText
            font: Theme.font(11.5)
            color: root.played ? Theme.current.faint : root.badge.color
            elide: Text.ElideRight
        }
    }

    CircleButton {
        id: replayButton
        objectName: "replay"
        anchors.right: parent.right
        y: 6
        size: 28
        filled: true
        labelSize: 10
        symbol: SpokenRows.replaySymbol(root.playing)
        tip: SpokenRows.replayTip(root.playing)
        onClicked: root.replay()
    }
}
