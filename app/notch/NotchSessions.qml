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
            model: cards
            SessionCard {
                width: list.width
            }
        }
    }
}
