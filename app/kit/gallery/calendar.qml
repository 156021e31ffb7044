import QtQuick
import Vesh.Kit

// The range picker with a custom range, and the calendar with a range that
// crosses a month end, today's ring and future days.
Rectangle {
    implicitWidth: 620
    implicitHeight: 420
    color: Theme.current.window

    RangePicker {
        id: picker
        objectName: "picker"
        x: 24; y: 24
        options: ["3M", "6M", "1Y"]
        selection: "6M"
        calendarToday: new Date(2025, 3, 20)
        Component.onCompleted: choice.setCustom(new Date(2025, 2, 3), new Date(2025, 2, 9))
    }
    RangePicker {
        x: 24; y: 70
        options: ["3M", "6M", "1Y"]
        selection: "1Y"
        calendarToday: new Date(2025, 3, 20)
    }
    Rectangle {
        x: 300; y: 24; width: cal.width + 2; height: cal.height + 2; radius: 12
        color: Theme.current.line
        RangeCalendar {
            id: cal
            objectName: "calendar"
            x: 1; y: 1
            choice: RangeChoice { id: custom }
            today: new Date(2025, 3, 20)
            localeName: "en_US"
        }
    }
    Component.onCompleted: {
        custom.setCustom(new Date(2025, 2, 27), new Date(2025, 3, 2))
        cal.model.reset()
        cal.model.shift(-1)
    }
}
