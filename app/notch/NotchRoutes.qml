import QtQuick
import Vesh.Kit
import Vesh.Notch

// The routes tab: one card per agent with its configuration locations; one
// card open at a time.
Column {
    id: root
    objectName: "NotchRoutes"
    // The display name of the open agent; empty: none.
    property string openAgent: "Claude"

    width: parent ? parent.width : 572
    spacing: 10

    RouteCardsModel {
        id: cards
        openAgent: root.openAgent
    }

    // Shown again: what is on disk may have changed meanwhile.
    onVisibleChanged: if (visible) cards.recheck()

    Repeater {
        model: cards
        delegate: NotchRoutesCard {
            width: root.width
            tint: cards.tint(brand, Theme.current)
            onToggle: root.openAgent = cards.toggled(root.openAgent, name)
            onOpenRoute: path => cards.open(path)
        }
    }
}
