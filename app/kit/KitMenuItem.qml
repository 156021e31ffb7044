import QtQuick
import QtQuick.Controls.Basic as Basic
import Vesh.Kit

// One line of a KitMenu: its text in the interface font, a soft well under
// the pointer. An item that is not visible takes no room. At its right edge a
// checkable item shows a check while checked, and an item with shortcutText
// shows that text (the keys themselves belong to the window).
Basic.MenuItem {
    id: item
    property string shortcutText: ""
    height: visible ? 30 : 0
    leftPadding: 10
    rightPadding: 10 + (checkable ? 22 : 0) + (shortcutText !== "" ? shortcutLabel.implicitWidth + 16 : 0)
    contentItem: Text {
        objectName: "menuItemText"
        text: item.text
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font: Theme.font(13)
        color: item.enabled ? Theme.current.ink : Theme.current.faint
    }
    indicator: SymbolIcon {
        objectName: "menuItemCheck"
        x: item.width - width - 12
        y: (item.height - height) / 2
        visible: item.checkable && item.checked
        name: "checkmark"
        size: 12
        color: Theme.current.ink
    }
    background: Rectangle {
        radius: 6
        color: item.highlighted ? Theme.current.well : "transparent"
    }
    Text {
        id: shortcutLabel
        objectName: "menuItemShortcut"
        visible: item.shortcutText !== ""
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: item.shortcutText
        textFormat: Text.PlainText
        font: Theme.font(12)
        color: Theme.current.faint
    }
}
