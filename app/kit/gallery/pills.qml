import QtQuick
import QtQuick.Layouts
import Vesh.Kit

// Status pills, tags and change figures.
Rectangle {
    implicitWidth: 560
    implicitHeight: column.implicitHeight + 48
    color: Theme.current.window

    Column {
        id: column
        x: 24
        y: 24
        spacing: 14

        Row {
            spacing: 8
            StatusPill { objectName: "pillWorking"; status: 0 }
            StatusPill { objectName: "pillNeedsYou"; status: 1 }
            StatusPill { objectName: "pillFailed"; status: 2 }
            StatusPill { objectName: "pillDone"; status: 3 }
            StatusPill { objectName: "pillNone" }
        }
        Row {
            spacing: 8
            Tag { text: "main" }
            Tag { text: "Opus 4.1"; tint: Theme.claude }
            Tag { objectName: "markupTag"; text: "<b>not bold</b>" }
            Rectangle {
                width: darkTags.width + 16; height: 32; radius: 8; color: Theme.notchCard
                Row {
                    id: darkTags
                    anchors.centerIn: parent
                    spacing: 6
                    Tag { text: "dark"; dark: true }
                    Tag { text: "tinted"; dark: true; tint: Theme.notchGreen }
                }
            }
        }
        Row {
            spacing: 18
            Delta { value: 12.5; suffix: "%"; decimals: 0 }
            Delta { value: 0; suffix: "%"; decimals: 2 }
            Delta { value: -0.04; suffix: "%"; decimals: 2 }
            Delta { objectName: "deltaFall"; value: -3.2; suffix: "%" }
            Delta { value: 0.2; suffix: "%"; invert: true }
        }
    }
}
