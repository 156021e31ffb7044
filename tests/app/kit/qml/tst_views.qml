import QtQuick
import QtTest
import Vesh.Kit

Item {
    id: top
    width: 700; height: 500

    Component {
        id: chartC
        TrendChart {
            x: 20; y: 20; width: 400; height: 200
            color: Theme.current.spendLine
            points: [
                { date: new Date(2025, 2, 1), value: 10 },
                { date: new Date(2025, 2, 2), value: 40 },
                { date: new Date(2025, 2, 3), value: 25 },
                { date: new Date(2025, 2, 4), value: 100 },
            ]
            tip: function (i) {
                return { title: "<i>Mar " + (i + 1) + "</i>", rows: [{ label: "<b>Spend</b>", value: "$" + i }] }
            }
        }
    }
    Component {
        id: spokenC
        SpokenRow { x: 10; y: 10; width: 400; kind: "StopFailure"; text: "<b>build</b> failed"; sessionName: "<i>web</i>" }
    }
    Component {
        id: emptyC
        EmptyState { x: 10; y: 10; width: 500; icon: "chevron.left"; title: "<b>No servers</b>"; message: "<a href='x'>Start one</a>" }
    }
    Component {
        id: rollingC
        RollingNumber { x: 10; y: 10; value: 999; text: "$999"; size: 28 }
    }
    Component { id: spyC; SignalSpy {} }

    TestCase {
        name: "Views"
        when: windowShown

        function test_chartHoverReportsEachNewIndexOnce() {
            const c = createTemporaryObject(chartC, top)
            const spy = createTemporaryObject(spyC, top, { target: c, signalName: "hoverChanged" })
            waitForRendering(c)
            const p = c.plot
            mouseMove(c, p.x + 1, p.y + 10)
            tryCompare(c, "hovered", 0)
            mouseMove(c, p.x + 5, p.y + 50)   // still nearest to the first point
            compare(spy.count, 1)
            mouseMove(c, p.x + p.width - 1, p.y + 10)
            tryCompare(c, "hovered", 3)
            compare(spy.count, 2)
            verify(findChild(c, "dot").visible)
            mouseMove(top, 690, 490)
            tryCompare(c, "hovered", -1)
            compare(spy.count, 3)
            compare(spy.signalArguments[2][0], -1)
            verify(!findChild(c, "dot").visible)
        }

        function test_chartTipShowsMarkupLiterallyAndStaysInside() {
            const c = createTemporaryObject(chartC, top)
            waitForRendering(c)
            const p = c.plot
            mouseMove(c, p.x + p.width - 1, p.y + 10)
            const tip = findChild(c, "chartTip")
            tryCompare(tip, "opacity", 1)
            const title = findChild(tip, "tipTitle")
            compare(title.textFormat, Text.PlainText)
            compare(title.text, "<i>Mar 4</i>")
            // Near the right edge the tip flips to the point's left, inside the plot.
            tryVerify(() => tip.x + tip.width <= p.x + p.width + 0.5 && tip.x >= p.x - 0.5)
            verify(tip.x + tip.width < c.markAt.x)
        }

        // The caller's tip reads figures the chart cannot watch (a C++
        // function); new points under a resting pointer read it again.
        function test_chartTipFollowsNewPointsUnderARestingPointer() {
            const c = createTemporaryObject(chartC, top)
            const names = ["Mar 1", "Mar 2", "Mar 3", "Mar 4"]
            c.tip = i => ({ title: names[i], rows: [] })
            waitForRendering(c)
            const p = c.plot
            mouseMove(c, p.x + p.width - 1, p.y + 10)
            const title = findChild(findChild(c, "chartTip"), "tipTitle")
            tryCompare(title, "text", "Mar 4")
            names[3] = "Jun 4"
            c.points = c.points.map(point => ({ date: new Date(2025, 5, point.date.getDate()), value: point.value }))
            compare(c.hovered, 3)
            tryCompare(title, "text", "Jun 4")
        }

        function test_chartWithoutAxesHasNoLabels() {
            const c = createTemporaryObject(chartC, top, { axes: false })
            compare(c.scale.valueMarks.length, 0)
            compare(c.scale.timeMarks.length, 0)
            compare(c.plot.x, 0)
        }

        function test_outsideTextIsPlain() {
            const s = createTemporaryObject(spokenC, top)
            const text = findChild(s, "spokenText")
            compare(text.textFormat, Text.PlainText)
            compare(text.text, "<b>build</b> failed")
            verify(findChild(s, "meta").text.startsWith("<i>web</i> \u00b7 "))
            compare(findChild(s, "meta").textFormat, Text.PlainText)
            const e = createTemporaryObject(emptyC, top)
            compare(findChild(e, "title").textFormat, Text.PlainText)
            compare(findChild(e, "message").textFormat, Text.PlainText)
            verify(e.height >= 220 + 36)
            verify(findChild(e, "message").width <= 360)
        }

        function test_spokenRowButtonFollowsPlaying() {
            const s = createTemporaryObject(spokenC, top)
            const button = findChild(s, "replay")
            compare(button.tip, "Replay (free)")
            compare(button.symbol, "play.fill")
            s.playing = true
            compare(button.tip, "Stop")
            compare(button.symbol, "pause.fill")
            const spy = createTemporaryObject(spyC, top, { target: s, signalName: "replay" })
            mouseClick(button)
            compare(spy.count, 1)
            compare(s.badge.symbol, "exclamationmark")
            compare(s.badge.color, Theme.red)
        }

        // A row that could not be played says only that: its badge takes the
        // colour of its "Not played" line and none of the kind's marks (the
        // summary's check mark above all). Played again, the kind is back.
        function test_unplayedRowSaysOneThing() {
            const s = createTemporaryObject(spokenC, top, { kind: "Summary" })
            const meta = findChild(s, "meta")
            compare(s.badge.symbol, "checkmark")
            s.played = false
            verify(meta.text.startsWith("Not played · "))
            for (const kind of ["Approval", "Summary", "StopFailure"]) {
                s.kind = kind
                verify(!["hand.raised.fill", "checkmark", "exclamationmark"].includes(s.badge.symbol), kind)
                compare(s.badge.color, meta.color)
            }
            s.played = true
            compare(s.badge.symbol, "exclamationmark")
            verify(meta.color.toString() !== s.badge.color.toString())
        }

        function test_rollingNumberGrowsToTheLeft() {
            const r = createTemporaryObject(rollingC, top)
            tryVerify(() => r.width > 0)
            const narrow = r.width
            r.value = 1000
            r.text = "$1,000"
            tryVerify(() => r.width > narrow)
            // Every digit takes one width: the figure keeps its width while
            // only its digits change, whichever digits they are.
            const wide = r.width
            for (const t of ["$1,111", "$8,888", "$7,401"]) {
                r.value += 1
                r.text = t
                tryCompare(r, "implicitWidth", wide)
            }
            // Glyph cells sit next to each other, digits centred in theirs.
            const glyphs = []
            const row = r.children[0]
            for (let i = 0; i < row.children.length; ++i)
                if (row.children[i].width > 0) glyphs.push(row.children[i])
            compare(glyphs.length, 6)
            fuzzyCompare(glyphs[2].x - glyphs[1].x, r.glyphWidth - 0.6, 0.01)
        }
    }
}
