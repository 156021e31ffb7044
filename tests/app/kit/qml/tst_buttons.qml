import QtQuick
import QtTest
import Vesh.Kit

Item {
    id: top
    width: 400; height: 300

    Component { id: primaryC; PrimaryButton { text: "Go"; size: 32; tip: "<b>tip</b>" } }
    Component { id: softC; SoftButton { text: "Later"; size: 28 } }
    Component { id: circleC; CircleButton { symbol: "play.fill"; size: 28 } }
    Component { id: iconC; IconButton { symbol: "chevron.left"; size: 24 } }
    Component { id: rowC; HoverRow { width: 200; height: 30; Text { text: "row" } } }

    TestCase {
        name: "Buttons"
        when: windowShown

        function make(c, props) {
            const b = createTemporaryObject(c, top, Object.assign({ x: 50, y: 50 }, props || {}))
            verify(b)
            return b
        }
        function groundOf(b) { return findChild(b, "ground") }

        function test_hoverLooks_data() {
            return [
                { tag: "primary", c: primaryC, hoverWhenDisabled: false, disabledOpacity: 0.35 },
                { tag: "soft", c: softC, hoverWhenDisabled: false, disabledOpacity: 0.4 },
                { tag: "circle", c: circleC, hoverWhenDisabled: false, disabledOpacity: 0.4 },
                { tag: "icon", c: iconC, hoverWhenDisabled: true, disabledOpacity: 1 },
            ]
        }
        function test_hoverLooks(data) {
            const b = make(data.c)
            mouseMove(top, 5, 5)
            compare(b.hovering, false)
            mouseMove(b, b.width / 2, b.height / 2)
            tryCompare(b, "hovering", true)
            mouseMove(top, 5, 5)
            tryCompare(b, "hovering", false)

            b.enabled = false
            compare(b.opacity, data.disabledOpacity)
            mouseMove(b, b.width / 2, b.height / 2)
            wait(30)
            compare(b.hovering, data.hoverWhenDisabled)
        }

        function test_enabledChangeUnderThePointerKeepsTheFlag() {
            const b = make(primaryC)
            mouseMove(b, b.width / 2, b.height / 2)
            tryCompare(b, "hovering", true)
            b.enabled = false
            compare(b.hovering, true)    // kept until the pointer leaves
            mouseMove(top, 5, 5)
            tryCompare(b, "hovering", false)
            b.enabled = true
            mouseMove(b, b.width / 2, b.height / 2)
            tryCompare(b, "hovering", true)
        }

        function test_disabledButtonDoesNotClickButShowsItsTooltip() {
            const b = make(primaryC)
            const spy = createTemporaryObject(signalSpyC, top, { target: b, signalName: "clicked" })
            b.enabled = false
            mouseClick(b)
            compare(spy.count, 0)
            mouseMove(b, b.width / 2, b.height / 2)
            tryCompare(b.toolTip, "visible", true, 3000)
            const tipText = b.toolTip.contentItem
            // Markup in a tip stays literal.
            compare(tipText.textFormat, Text.PlainText)
            compare(tipText.text, "<b>tip</b>")
            b.enabled = true
            mouseClick(b)
            compare(spy.count, 1)
        }

        function test_capsuleSizes() {
            const p = make(primaryC)
            const label = findChild(p, "label")
            compare(p.width, label.implicitWidth + 32)
            const s = make(softC)
            fuzzyCompare(s.width, findChild(s, "label").implicitWidth + 28 * 0.88, 0.001)
            const c = make(circleC)
            fuzzyCompare(c.labelSize, 11.76, 0.0001)
        }

        function test_capsuleHitAreaIsTheCapsule() {
            const b = make(primaryC)
            const spy = createTemporaryObject(signalSpyC, top, { target: b, signalName: "clicked" })
            mouseClick(b, 1, 1)   // the corner outside the capsule
            compare(spy.count, 0)
            mouseClick(b, b.width / 2, b.height / 2)
            compare(spy.count, 1)
            const icon = make(iconC)
            const ispy = createTemporaryObject(signalSpyC, top, { target: icon, signalName: "clicked" })
            mouseClick(icon, 1, 1) // the icon button takes its whole square
            compare(ispy.count, 1)
        }

        function test_unfilledCircleAtRest() {
            const c = make(circleC, { filled: false })
            mouseMove(top, 5, 5)
            compare(groundOf(c).color.a, 0)
            compare(groundOf(c).border.width, 0)
            mouseMove(c, 14, 14)
            tryCompare(c, "hovering", true)
            tryVerify(() => groundOf(c).color.a > 0.99)
            compare(groundOf(c).border.width, 0)
        }

        function test_hoverRowFollowsThePointer() {
            const r = make(rowC)
            mouseMove(r, 10, 10)
            tryCompare(r, "hovering", true)
            mouseMove(top, 5, 5)
            tryCompare(r, "hovering", false)
        }
    }

    Component { id: signalSpyC; SignalSpy {} }
}
