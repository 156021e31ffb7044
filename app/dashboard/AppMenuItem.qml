// One row of the application's menu (App.menu) in a KitMenu: a button, a
// read-only line, a toggle with its check, or the hairline between groups.
// Choosing it hands the row to the model, which says what it asks for.
import QtQuick
import Vesh.Kit
import Vesh.Model

KitMenuItem {
    id: item
    required property int index
    required property string kind
    required property string shortcut
    required text
    required checked
    required enabled

    readonly property bool separator: kind === "separator"

    objectName: "appMenuItem"
    height: separator ? 9 : 30
    checkable: kind === "toggle"
    shortcutText: shortcut
    onTriggered: App.menu.trigger(index)

    Rectangle {
        visible: item.separator
        x: 6
        y: 4
        width: parent.width - 12
        height: 1
        color: Theme.current.line
    }
}
