import QtQuick
import Vesh.Kit

// A large figure whose changed glyphs roll: up when the value grows, down
// when it shrinks. Digits in the mono family so the figure never jitters.
Item {
    id: root
    property real value: 0
    // The caller's formatted value.
    property string text: ""
    property real size: 28
    // Roll when the value changes (the caller's animated change); false
    // replaces the figure at once.
    property bool animated: true

    readonly property real glyphWidth: metrics.digitWidth
    implicitWidth: glyphs.implicitWidth
    implicitHeight: metrics.height

    RollingPlan {
        id: plan
        text: root.text
        value: root.value
        Component.onCompleted: replan()
    }
    FontMetrics {
        id: metrics
        font: Theme.mono(root.size, Font.Bold)
        readonly property real digitWidth: advanceWidth("0")
    }

    Row {
        id: glyphs
        spacing: -0.6
        Repeater {
            model: plan.glyphs
            delegate: Item {
                id: cell
                required property var modelData
                readonly property bool rolls: modelData.rolls && root.animated
                width: root.glyphWidth
                height: metrics.height
                clip: true
                property real shift: rolls ? 1 : 0
                Text {
                    visible: cell.rolls
                    y: -plan.direction * cell.height * (1 - cell.shift)
                    text: cell.modelData.previous
                    textFormat: Text.PlainText
                    font: Theme.mono(root.size, Font.Bold)
                    color: Theme.current.ink
                }
                Text {
                    objectName: "glyph"
                    y: plan.direction * cell.height * cell.shift
                    text: cell.modelData.glyph
                    textFormat: Text.PlainText
                    font: Theme.mono(root.size, Font.Bold)
                    color: Theme.current.ink
                }
                NumberAnimation on shift {
                    running: cell.rolls
                    from: 1; to: 0
                    duration: Theme.roll.duration
                    easing: Theme.roll.curve
                }
            }
        }
    }
}
