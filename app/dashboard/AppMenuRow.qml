// The application's menu where no tray icon shows it: a row at the sidebar's
// foot, with the tray icon's symbol, that opens the tray menu's items.
import QtQuick
import Vesh.Dashboard
import Vesh.Kit
import Vesh.Model

SidebarRow {
    id: root
    // Made on the first click, as the user chip's menu is.
    property var menu: null

    objectName: "appMenuRow"
    symbol: App.menu.symbol
    title: "Menu"
    onClicked: {
        if (!root.menu) root.menu = menuComponent.createObject(root)
        root.menu.toggle()
    }

    Component {
        id: menuComponent
        // Above the row, clear of it.
        KitMenu {
            id: menu
            objectName: "appMenu"
            x: 0
            y: -height - 6
            width: 260
            Instantiator {
                model: App.menu
                delegate: AppMenuItem {}
                onObjectAdded: (index, item) => menu.insertItem(index, item)
                onObjectRemoved: (index, item) => menu.removeItem(item)
            }
        }
    }
}
