import QtQuick
import Vesh.Kit

// A large figure whose changed glyphs roll: up when the value grows, down
// when it shrinks. Every digit gets the widest digit's cell, so the figure
// does not jump sideways as it changes (the text face has proportional
// digits and Qt 6.4 cannot ask for tabular ones).
Item {
    id: root
    property real value: 0
    // The caller's formatted value.
    property string text: ""
    property real size: 28
    property int weight: Font.Bold
    property color color: Theme.current.ink
    // Letter spacing between glyph cells.
    property real kerning: -0.6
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
        font: Theme.font(root.size, root.weight)
        readonly property real digitWidth: Math.max(advanceWidth("0"), advanceWidth("1"), advanceWidth("2"),
                                                    advanceWidth("3"), advanceWidth("4"), advanceWidth("5"),
                                                    advanceWidth("6"), advanceWidth("7"), advanceWidth("8"),
                                                    advanceWidth("9"))
        function cellWidth(glyph) {
            return /^[0-9]$/.test(glyph) ? digitWidth : advanceWidth(glyph)
        }
    }

    Row {
        id: glyphs
        spacing: root.kerning
        Repeater {
            model: plan.glyphs
            delegate: Item {
                id: cell
                required property var modelData
                readonly property bool rolls: modelData.rolls && root.animated
                width: metrics.cellWidth(modelData.glyph)
                height: metrics.height
                clip: true
                property real shift: rolls ? 1 : 0
                Text {
                    visible: cell.rolls
                    y: -plan.direction * cell.height * (1 - cell.shift)
                    text: cell.modelData.previous
                    textFormat: Text.PlainText
                    x: (cell.width - implicitWidth) / 2
                    font: Theme.font(root.size, root.weight)
                    color: root.color
                }
                Text {
                    objectName: "glyph"
                    y: plan.direction * cell.height * cell.shift
                    text: cell.modelData.glyph
                    textFormat: Text.PlainText
                    x: (cell.width - implicitWidth) / 2
                    font: Theme.font(root.size, root.weight)
                    color: root.color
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
