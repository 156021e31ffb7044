import QtQuick
import Vesh.Kit

// A card's model or branch line: a small symbol and one line of text.
Item {
    id: meta
    property string symbol: ""
    property string text: ""
    height: 17

    Item {
        id: frame
        width: 14
        height: parent.height
        SymbolIcon {
            anchors.centerIn: parent
            name: meta.symbol
            size: 11
            color: Theme.current.muted
        }
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        x: frame.width + 7
        width: parent.width - x
        elide: Text.ElideRight
        maximumLineCount: 1
        text: meta.text
        textFormat: Text.PlainText
        font: Theme.font(13)
        color: Theme.current.ink2
    }
}
