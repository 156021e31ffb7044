import QtQuick
import QtQuick.Layouts
import Vesh.Kit

// A card's header row: an optional soft icon square, the title, and whatever
// the caller puts in it (placed at the trailing edge).
RowLayout {
    id: root
    property string title: ""
    property string icon: ""
    default property alias trailing: trailingHolder.data

    spacing: 10

    IconSquare {
        visible: root.icon !== ""
        symbol: root.icon
        style: "soft"
        size: 26
    }
    Text {
        objectName: "cardHeaderTitle"
        text: root.title
        textFormat: Text.PlainText
        font: Theme.cardTitle
        color: Theme.current.ink
        elide: Text.ElideRight
        Layout.fillWidth: false
    }
    Item {
        Layout.fillWidth: true
        Layout.minimumWidth: 8
    }
    Row {
        id: trailingHolder
        Layout.alignment: Qt.AlignVCenter
    }
}
