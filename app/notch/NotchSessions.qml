import QtQuick
import Vesh.Kit
import Vesh.Model
import Vesh.Notch

// The sessions tab: one card per live session in the engine's order, or the
// empty state. Stacks straight into the shell's column.
Item {
    id: root
    objectName: "NotchSessions"
    readonly property alias cards: cards

    // The card the approval keys answer (the one with the key hints), laid
    // out where it stands now; null when no request waits.
    function hintedCard() {
        list.forceLayout()
        for (let i = 0; i < repeater.count; ++i) {
            const c = repeater.itemAt(i)
            if (c && c.showsShortcuts) return c
        }
        return null
    }

    implicitWidth: 572
    implicitHeight: cards.count === 0 ? empty.implicitHeight : list.implicitHeight

    SessionCards {
        id: cards
        app: App
    }

    SessionCardEmpty {
        id: empty
        objectName: "sessionsEmpty"
        visible: cards.count === 0
        width: parent.width
        icon: "moon.zzz"
        text: cards.emptyText
    }

    Column {
        id: list
        visible: cards.count > 0
        width: parent.width
        spacing: 10
        Repeater {
            id: repeater
            model: cards
            SessionCard {
                width: list.width
                cardList: cards
            }
        }
    }
}
