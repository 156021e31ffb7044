import QtQuick
import Vesh.Kit

// The notch page's empty state: a symbol and a line, centred on a card of
// the notch's own ground, at least 130 high.
Rectangle {
    id: root
    property string icon: ""
    property string text: ""

    implicitWidth: 572
    implicitHeight: Math.max(130, column.implicitHeight)
    radius: 16
    color: Theme.notchCard

    Column {
        id: column
        anchors.centerIn: parent
        width: parent.width
        spacing: 8

        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.icon
            size: 20
            color: Theme.notchMuted
        }
        Text {
            objectName: "emptyText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.text
            textFormat: Text.PlainText
            font: Theme.font(13)
            color: Theme.notchMuted
        }
    }
}
