import QtQuick
import QtQuick.Controls.Basic as Basic
import Vesh.Kit

// Preset segments and a calendar segment in a pale capsule track; a white
// pill slides to the chosen one. The caller's preset and custom range are
// read from `selection` / `setCustom` and written back through the signals.
Item {
    id: root
    property var options: []
    property var selection
    property var label: function (option) { return String(option) }
    property real size: 32
    // Pins the calendar's today (tests and the gallery).
    property date calendarToday
    readonly property RangeChoice choice: RangeChoice {
        options: root.options
        selection: root.selection
        today: root.calendarToday  // unset: an invalid date, so the real today
        onSelectionEdited: option => root.selectionEdited(option)
        onCustomEdited: root.customEdited(hasCustom, customStart, customEnd)
    }
    readonly property alias popover: popover
    signal selectionEdited(var option)
    signal customEdited(bool has, date start, date end)

    implicitWidth: segments.implicitWidth + 6
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.alpha(Theme.current.track, 0.7)
    }

    SoftShadow {
        visible: pill.visible
        anchors.fill: pill
        anchors.margins: -spread
        cornerRadius: pill.radius
        blur: 2
        offsetY: 1
        color: Qt.rgba(0, 0, 0, 0.08)
    }
    Rectangle { // the sliding pill
        id: pill
        objectName: "pill"
        // Reads the repeater's count so the binding follows the segments'
        // creation (itemAt alone does not notify).
        readonly property int segment: root.choice.selectedSegment
        readonly property Item target: segment < 0 ? null
                                       : segment >= root.options.length ? calendarSegment
                                       : segment < segmentRepeater.count ? segmentRepeater.itemAt(segment) : null
        visible: target !== null
        x: target ? segments.x + target.x : 0
        y: 3
        width: target ? target.width : 0
        height: root.size - 6
        radius: height / 2
        color: Theme.card
        Behavior on x { NumberAnimation { duration: Theme.roll.duration; easing: Theme.roll.curve } }
        Behavior on width { NumberAnimation { duration: Theme.roll.duration; easing: Theme.roll.curve } }
    }

    Row {
        id: segments
        x: 3; y: 3
        spacing: 2
        Repeater {
            id: segmentRepeater
            model: root.options
            delegate: Item {
                id: segment
                required property var modelData
                required property int index
                readonly property bool selected: root.choice.selectedSegment === index
                objectName: "preset" + index
                width: presetText.implicitWidth + 24
                height: root.size - 6
                Text {
                    id: presetText
                    anchors.centerIn: parent
                    text: root.label(segment.modelData)
                    textFormat: Text.PlainText
                    font: Theme.font(12.5, segment.selected ? Font.Bold : Font.Medium)
                    color: segment.selected ? Theme.current.accent : Theme.current.muted
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.choice.choosePreset(segment.index)
                }
            }
        }
        Item {
            id: calendarSegment
            objectName: "calendarSegment"
            readonly property bool selected: root.choice.hasCustom
            readonly property color tint: selected ? Theme.current.accent : Theme.current.muted
            width: calendarRow.implicitWidth + 24
            height: root.size - 6
            Row {
                id: calendarRow
                anchors.centerIn: parent
                spacing: 6
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "calendar"
                    size: 13
                    color: calendarSegment.tint
                }
                Text {
                    objectName: "customLabel"
                    visible: root.choice.hasCustom
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.choice.customLabel
                    textFormat: Text.PlainText
                    font: Theme.font(12.5, Font.Bold)
                    color: calendarSegment.tint
                }
            }
            HoverHandler { id: calendarHover }
            MouseArea {
                anchors.fill: parent
                onClicked: root.choice.openCalendar()
            }
            PlainToolTip {
                visible: calendarHover.hovered && !popover.visible
                text: qsTr("Choose dates")
            }
        }
    }

    Basic.Popup {
        id: popover
        objectName: "calendarPopover"
        x: segments.x + calendarSegment.x + calendarSegment.width / 2 - width / 2
        y: root.height + 6
        // Kept inside the window: the segment sits at the header's right end,
        // so centred on it the pop-over would hang past the window's edge.
        margins: 12
        padding: 0
        // Takes the keys while open: Return applies, Escape cancels.
        focus: true
        visible: root.choice.picking
        onClosed: root.choice.cancel()
        background: Rectangle { radius: 12; color: Theme.card; border.width: 1; border.color: Theme.current.line }
        contentItem: Loader {
            // A fresh calendar from the current custom range each time it opens.
            active: popover.visible
            focus: true
            sourceComponent: RangeCalendar {
                objectName: "rangeCalendar"
                focus: true
                choice: root.choice
                today: root.calendarToday  // unset: an invalid date, so the real today
            }
        }
    }
}
