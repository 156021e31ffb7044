import QtQuick
import QtTest
import Vesh.Kit

Item {
    id: top
    width: 700; height: 600

    Component {
        id: pickerC
        RangePicker {
            x: 20; y: 20
            options: ["3M", "6M", "1Y"]
            selection: "6M"
            size: 32
            calendarToday: new Date(2025, 2, 20)
        }
    }
    Component { id: spyC; SignalSpy {} }

    TestCase {
        name: "RangePicker"
        when: windowShown

        function make() {
            const p = createTemporaryObject(pickerC, top)
            verify(p)
            return p
        }
        function calendarOf(p) {
            tryVerify(() => p.choice.picking)
            let cal = null
            // The popover's content sits in the overlay, not under the picker.
            tryVerify(() => { cal = p.popover.contentItem.item; return cal !== null && cal.visible })
            waitForRendering(cal)
            return cal
        }
        function dayCell(cal, day) {
            const cells = cal.model.cells
            for (let i = 0; i < cells.length; ++i)
                if (!cells[i].blank && cells[i].day === day)
                    return i
            return -1
        }
        function clickDay(cal, day) {
            const i = dayCell(cal, day)
            verify(i >= 0)
            mouseClick(findChild(cal, "day" + i))
        }

        function test_presetsAndSegments() {
            const p = make()
            compare(p.height, 32)
            compare(findChild(p, "pill").height, 26)
            compare(p.choice.selectedSegment, 1)
            // The pill sits under the selected preset from the start.
            const pill = findChild(p, "pill"), preset = findChild(p, "preset1")
            tryVerify(() => pill.width === preset.width && Math.abs(pill.x - preset.mapToItem(p, 0, 0).x) < 0.5)
            const spy = createTemporaryObject(spyC, top, { target: p, signalName: "selectionEdited" })
            mouseClick(findChild(p, "preset2"))
            compare(p.choice.selectedSegment, 2)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], "1Y")
            mouseClick(findChild(p, "preset2")) // the same preset: no edit
            compare(spy.count, 1)
        }

        function test_pickApplyAndBackToAPreset() {
            const p = make()
            const customSpy = createTemporaryObject(spyC, top, { target: p, signalName: "customEdited" })
            mouseClick(findChild(p, "calendarSegment"))
            const cal = calendarOf(p)
            compare(findChild(cal, "footerDetail").text, "Pick the first day")
            verify(!findChild(cal, "apply").enabled)
            verify(!findChild(cal, "nextMonth").enabled)  // the current month is shown
            clickDay(cal, 10)
            compare(findChild(cal, "footerDetail").text, "Now pick the last day")
            verify(findChild(cal, "apply").enabled)
            clickDay(cal, 4)
            compare(findChild(cal, "footerDetail").text, "7 days")
            compare(findChild(cal, "rangeLabel").text, "Mar 4 \u2013 10")
            compare(findChild(cal, "rangeLabel").font.family, Theme.textFamily)
            clickDay(cal, 25)  // a future day cannot be picked
            compare(findChild(cal, "footerDetail").text, "7 days")
            mouseClick(findChild(cal, "apply"))
            tryCompare(p.choice, "picking", false)
            verify(p.choice.hasCustom)
            compare(p.choice.selectedSegment, 3)  // the calendar segment
            compare(p.selection, "6M")            // untouched
            compare(customSpy.count, 1)
            // The segment shows the footer's label, in the text face, whole.
            const label = findChild(p, "customLabel")
            compare(label.visible, true)
            compare(label.text, "Mar 4 \u2013 10")
            compare(label.font.family, Theme.textFamily)
            const segment = findChild(p, "calendarSegment")
            tryVerify(() => label.mapToItem(segment, label.width, 0).x <= segment.width - 12)
            verify(segment.mapToItem(p, segment.width, 0).x <= p.width)
            tryCompare(findChild(p, "pill"), "width", segment.width)
            // Reopening starts from the applied range.
            mouseClick(findChild(p, "calendarSegment"))
            const again = calendarOf(p)
            compare(findChild(again, "footerDetail").text, "7 days")
            mouseClick(findChild(again, "cancel"))
            tryCompare(p.choice, "picking", false)
            verify(p.choice.hasCustom)
            // A preset clears the custom range.
            mouseClick(findChild(p, "preset1"))
            verify(!p.choice.hasCustom)
            compare(p.choice.selectedSegment, 1)
            compare(customSpy.count, 2)
        }

        function test_oneDayAndMonthNavigation() {
            const p = make()
            mouseClick(findChild(p, "calendarSegment"))
            const cal = calendarOf(p)
            clickDay(cal, 7)
            clickDay(cal, 7)
            compare(findChild(cal, "footerDetail").text, "1 day")
            mouseClick(findChild(cal, "previousMonth"))
            compare(cal.model.title, "February 2025")
            verify(findChild(cal, "nextMonth").enabled)
            compare(findChild(cal, "footerDetail").text, "1 day") // the selection stays
            mouseClick(findChild(cal, "nextMonth"))
            compare(cal.model.title, "March 2025")
        }
    }
}
