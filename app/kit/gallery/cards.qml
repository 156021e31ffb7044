import QtQuick
import QtQuick.Layouts
import Vesh.Kit

// Cards, headers, section labels, icon squares and key caps.
Rectangle {
    implicitWidth: 560
    implicitHeight: column.implicitHeight + 48
    color: Theme.current.window

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: parent.width - 48
        spacing: 14

        SectionLabel { text: "Section label"; objectName: "sectionLabel" }
        Card {
            objectName: "card"
            Layout.fillWidth: true
            CardHeader {
                width: parent.width
                title: "Card header"
                icon: "chart.bar"
                Tag { text: "trailing" }
            }
        }
        Card {
            objectName: "paddedCard"
            Layout.fillWidth: true
            padding: 4
            fill: Theme.current.well
            Text { text: "<b>padding 4</b>"; textFormat: Text.PlainText; font: Theme.caption; color: Theme.current.ink2 }
        }
        Row {
            spacing: 12
            IconSquare { objectName: "iconSolid"; symbol: "terminal"; style: "solid"; size: 26 }
            IconSquare { objectName: "iconSoft"; symbol: "terminal"; style: "soft"; size: 26 }
            Rectangle {
                width: 38; height: 38; radius: 8; color: Theme.current.ink
                IconSquare { anchors.centerIn: parent; objectName: "iconOnDark"; symbol: "terminal"; style: "onDark"; size: 26 }
            }
            IconSquare { objectName: "iconCircle"; symbol: "terminal"; style: "circle"; size: 26 }
            IconSquare { symbol: "waveform"; style: "solid"; size: 40 }
        }
        Row {
            spacing: 8
            Kbd { text: "Ctrl+Alt+Y" }
            Kbd { text: "Shift+Ctrl+Alt+Y" }
            Rectangle {
                width: dark.width + 12; height: 26; radius: 6; color: Theme.notchCard
                Kbd { id: dark; anchors.centerIn: parent; text: "Ctrl+Alt+N"; dark: true }
            }
        }
    }
}
