import QtQuick
import Vesh.Kit

// One day cell of the range calendar: band, end circle or today's ring, number.
Item {
    id: root
    property var cell
    signal picked()
    signal pointerEntered()
    signal pointerLeft()

    readonly property bool blank: !cell || cell.blank

    Item {
        objectName: "band"
        visible: !root.blank && root.cell.band
        width: root.blank ? 0 : root.cell.bandWidth
        height: 30
        anchors.verticalCenter: parent.verticalCenter
        x: root.blank ? 0 : root.cell.bandAlign > 0 ? root.width - width
                          : root.cell.bandAlign < 0 ? 0 : (root.width - width) / 2
        // Per-corner radii: a rounded shape with square patches over the
        // corners that stay square.
        Rectangle { anchors.fill: parent; radius: 15; color: Theme.current.well }
        Rectangle {
            visible: !root.blank && root.cell.bandLeading === 0
            width: parent.width / 2; height: parent.height
            color: Theme.current.well
        }
        Rectangle {
            visible: !root.blank && root.cell.bandTrailing === 0
            x: parent.width / 2
            width: parent.width / 2; height: parent.height
            color: Theme.current.well
        }
    }

    Rectangle {
        objectName: "marker"
        visible: !root.blank && (root.cell.rangeEnd || root.cell.today)
        anchors.centerIn: parent
        width: 30; height: 30; radius: 15
        color: !root.blank && root.cell.rangeEnd ? Theme.current.ink : "transparent"
        border.width: !root.blank && !root.cell.rangeEnd ? 1 : 0
        border.color: Theme.current.line
    }

    Text {
        objectName: "number"
        visible: !root.blank
        anchors.centerIn: parent
        text: root.blank ? "" : root.cell.day
        textFormat: Text.PlainText
        font: Theme.font(12.5, !root.blank && (root.cell.rangeEnd || root.cell.today) ? Font.DemiBold : Font.Normal)
        color: root.blank ? "transparent"
             : root.cell.rangeEnd ? "white"
             : root.cell.future ? Qt.alpha(Theme.current.faint, 0.6) : Theme.current.ink
    }

    HoverHandler {
        enabled: !root.blank
        onHoveredChanged: hovered ? root.pointerEntered() : root.pointerLeft()
    }
    MouseArea {
        anchors.fill: parent
        enabled: !root.blank && !root.cell.future
        onClicked: root.picked()
    }
}
