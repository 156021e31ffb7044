import QtQuick
import Vesh.Settings

// The miniature's chart: a line through six values and a fading area under it.
Canvas {
    id: root
    property var values: []
    property color color: "black"

    onValuesChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const w = width, h = height
        if (values.length < 2) return
        const step = w / (values.length - 1)
        ctx.beginPath()
        ctx.moveTo(0, h * values[0])
        for (let i = 1; i < values.length; ++i) ctx.lineTo(step * i, h * values[i])
        ctx.lineTo(w, h)
        ctx.lineTo(0, h)
        ctx.closePath()
        const fill = ctx.createLinearGradient(0, 0, 0, h)
        fill.addColorStop(0, Qt.rgba(color.r, color.g, color.b, color.a * 0.18))
        fill.addColorStop(1, Qt.rgba(color.r, color.g, color.b, 0))
        ctx.fillStyle = fill
        ctx.fill()
        ctx.beginPath()
        ctx.moveTo(0, h * values[0])
        for (let j = 1; j < values.length; ++j) ctx.lineTo(step * j, h * values[j])
        ctx.strokeStyle = color
        ctx.lineWidth = 1.2
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        ctx.stroke()
    }
}
