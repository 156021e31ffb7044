import QtQuick
import Vesh.Kit

// A column title that sorts the table by its key.
Item {
    id: button
    property string title: ""
    property int key: 0
    property var table  // SessionsTableModel
    property bool trailing: false
    readonly property var symbol: { table.sort; table.ascending; return table.symbol(key) }

    implicitHeight: 20

    Row {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        x: button.trailing ? button.width - width : 0
        spacing: 4
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.title
            textFormat: Text.PlainText
            font: Theme.font(13, Font.Medium)
            color: Theme.current.muted
        }
        SymbolIcon {
            objectName: "sortSymbol"
            anchors.verticalCenter: parent.verticalCenter
            name: button.symbol.name
            size: 9
            color: button.symbol.active ? Theme.current.ink2 : Theme.current.faint
        }
    }
    MouseArea {
        anchors.fill: label
        onClicked: button.table.press(button.key)
    }
}
