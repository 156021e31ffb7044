import QtQuick
import QtQuick.Controls.Basic as Basic
import Vesh.Kit

// One line of a KitMenu: its text in the interface font, a soft well under
// the pointer. An item that is not visible takes no room.
Basic.MenuItem {
    id: item
    height: visible ? 30 : 0
    leftPadding: 10
    rightPadding: 10
    contentItem: Text {
        objectName: "menuItemText"
        text: item.text
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font: Theme.font(13)
        color: item.enabled ? Theme.current.ink : Theme.current.faint
    }
    background: Rectangle {
        radius: 6
        color: item.highlighted ? Theme.current.well : "transparent"
    }
}
