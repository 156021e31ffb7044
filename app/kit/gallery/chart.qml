import QtQuick
import Vesh.Kit

// A large chart with axes and a hovered point with its tip; two spark charts.
Rectangle {
    implicitWidth: 720
    implicitHeight: 360
    color: Theme.current.window

    function series(n, base, swing) {
        const out = []
        for (let i = 0; i < n; ++i)
            out.push({ date: new Date(2025, 0, 1 + i), value: Math.max(0, base + swing * Math.sin(i / 6) + (i % 5) * swing / 8) })
        return out
    }

    Rectangle {
        x: 16; y: 16; width: 460; height: 328; radius: 18; color: Theme.card
        TrendChart {
            id: big
            objectName: "chart"
            x: 16; y: 16; width: parent.width - 32; height: parent.height - 32
            points: series(90, 40, 25)
            color: Theme.current.spendLine
            hovered: 70
            tip: function (i) {
                return { title: "Mar 12", rows: [{ label: "Spend", value: "$61.20" }, { label: "Tokens", value: "1.2M" }] }
            }
        }
    }
    Column {
        x: 492; y: 16
        spacing: 16
        Repeater {
            model: 2
            Rectangle {
                width: 212; height: 156; radius: 18; color: Theme.card
                TrendChart {
                    x: 12; y: 60; width: parent.width - 24; height: 80
                    axes: false
                    points: series(30, index ? 80 : 20, index ? 10 : 15)
                    floor: index ? 60 : 0
                    color: index ? Theme.current.green : Theme.current.blue
                }
            }
        }
    }
}
