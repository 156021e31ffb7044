import QtQuick
import Vesh.Kit
import Vesh.Model
import Vesh.Notch

// The updates tab: the newest spoken updates of this run, each replayable
// for free.
Column {
    id: root
    objectName: "NotchUpdates"
    // The spoken updates, newest first; the model's by default.
    property var history: App.history

    width: parent ? parent.width : 572
    spacing: 10

    UpdateRowsModel {
        id: updates
        history: root.history
    }

    SessionCardEmpty {
        objectName: "updatesEmpty"
        visible: updates.rows.length === 0
        width: root.width
        icon: "waveform"
        text: "Spoken updates from this run appear here. Replays are free."
    }

    Repeater {
        model: updates.rows
        delegate: NotchUpdatesRow {
            required property var modelData
            width: root.width
            row: modelData
            played: modelData.update.played
            symbol: updates.playSymbol(modelData.id, App.playingUpdateId)
            onReplay: App.replay(modelData.update)
        }
    }
}
