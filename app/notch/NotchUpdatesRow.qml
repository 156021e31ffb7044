import QtQuick
import Vesh.Kit

// One spoken update: its kind's dot, the text as spoken, the time, and play.
Rectangle {
    id: root
    objectName: "updateRow"
    property var row  // UpdateRow
    property string symbol: "play.circle.fill"
    // False when its audio could not be played: the time line says so.
    property bool played: true
    signal replay()

    height: Math.max(texts.implicitHeight, 28) + 24
    radius: 14
    color: Theme.notchCard

    Rectangle {
        objectName: "dot"
        x: 12; y: 12 + 6
        width: 7; height: 7; radius: 3.5
        color: root.row.dot
    }

    Column {
        id: texts
        x: 12 + 7 + 10
        y: 12
        width: parent.width - x - 10 - play.width - 12
        spacing: 3
        Text {
            objectName: "spokenText"
            width: parent.width
            text: root.row.text
            textFormat: Text.PlainText
            font: Theme.font(13)
            color: Theme.notchText
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "time"
            width: parent.width
            text: (root.played ? "" : "Not played · ") + root.row.timeText
            textFormat: Text.PlainText
            font: Theme.font(11.5)
            color: root.played ? Theme.notchMuted : Theme.orange
            elide: Text.ElideRight
        }
    }

    NotchServersButton {
        id: play
        objectName: "playButton"
        anchors.right: parent.right
        anchors.rightMargin: 12
        y: 12
        symbol: root.symbol
        symbolSize: 18
        onClicked: root.replay()
    }
}
