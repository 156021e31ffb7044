import QtQuick
import Vesh.Kit

// Agent marks at two sizes and every symbol the application names.
Rectangle {
    implicitWidth: 560
    implicitHeight: 130 + symbols.height
    color: Theme.current.window

    Column {
        x: 24
        y: 24
        spacing: 12
        Row {
            spacing: 14
            Repeater {
                model: ["claude", "codex", "gemini", "cursor", "opencode", "other"]
                AgentMark { objectName: "mark-" + modelData; brand: modelData; size: 48 }
            }
        }
        Row {
            spacing: 10
            Repeater {
                model: ["claude", "codex", "gemini", "cursor", "opencode", "other"]
                AgentMark { brand: modelData; size: 20 }
            }
        }
    }
    Flow {
        id: symbols
        x: 24
        y: 120
        width: parent.width - 48
        spacing: 8
        Repeater {
            model: Symbols.names()
            SymbolIcon { name: modelData; size: 18; color: Theme.current.ink2 }
        }
        SymbolIcon { objectName: "unknownSymbol"; name: "no.such.symbol"; size: 18 }
    }
}
