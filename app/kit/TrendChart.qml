import QtQuick
import QtQuick.Shapes
import Vesh.Kit

// One dated series as a filled curve over a time axis and a value axis that
// starts at `floor`. Hovering marks the point nearest in time, reports it and
// shows the caller's tip beside it.
Item {
    id: root
    // [{date, value}], oldest first.
    property var points: []
    property color color: Theme.current.spendLine
    property bool axes: true
    property real floor: 0
    // What the values count (TrendScale.Dollars or TrendScale.Tokens): the
    // value axis's finest step and its labels.
    property int unit: TrendScale.Dollars
    // function(value) -> text for the value axis; the unit's own text when unset.
    property var yLabel
    // function(index) -> {title, rows: [{label, value}], color}; no tip when unset.
    property var tip
    // Index of the hovered point, -1 for none.
    property int hovered: -1
    property size tipSize: Qt.size(0, 0)
    // Told each new hovered index (-1 when the pointer leaves).
    signal hoverChanged(int index)

    readonly property alias scale: trend
    readonly property rect plot: trend.plot
    // Reading count and plot ties these to every new layout.
    readonly property bool marked: hovered >= 0 && hovered < trend.count
    readonly property point markAt: marked && trend.plot.width >= 0 ? trend.pointAt(hovered) : Qt.point(0, 0)

    onHoveredChanged: hoverChanged(hovered)

    TrendScale {
        id: trend
        points: root.points
        floor: root.floor
        axes: root.axes
        width: root.width
        height: root.height
        unit: root.unit
        yLabel: root.yLabel
    }

    Repeater {
        model: trend.valueMarks
        delegate: Item {
            required property var modelData
            Rectangle {
                x: root.plot.x; y: Math.round(modelData.y)
                width: root.plot.width; height: 1
                color: Theme.current.line
            }
            Text {
                x: root.plot.x - 6 - width
                y: modelData.y - height / 2
                text: modelData.text
                textFormat: Text.PlainText
                font: Theme.font(11)
                color: Theme.current.faint
            }
        }
    }
    Repeater {
        model: trend.timeMarks
        delegate: Text {
            required property var modelData
            x: modelData.x
            y: root.plot.y + root.plot.height + 6
            text: modelData.text
            textFormat: Text.PlainText
            font: Theme.font(11)
            color: Theme.current.faint
        }
    }

    Shape {
        objectName: "curve"
        anchors.fill: parent
        ShapePath {
            strokeColor: "transparent"
            fillGradient: LinearGradient {
                x1: 0; y1: root.plot.y
                x2: 0; y2: root.plot.y + root.plot.height
                GradientStop { position: 0; color: Qt.alpha(root.color, root.axes ? 0.14 : 0.18) }
                GradientStop { position: 1; color: Qt.alpha(root.color, 0) }
            }
            PathSvg { path: trend.areaPath }
        }
        ShapePath {
            strokeColor: root.color
            strokeWidth: root.axes ? 2 : 1.6
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: trend.linePath }
        }
    }

    Shape {
        objectName: "rule"
        visible: root.marked
        x: root.markAt.x
        Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
        ShapePath {
            strokeColor: Qt.alpha(Theme.current.ink, 0.28)
            strokeWidth: 1
            strokeStyle: ShapePath.DashLine
            dashPattern: [3, 3]
            capStyle: ShapePath.FlatCap
            fillColor: "transparent"
            startX: 0; startY: root.plot.y
            PathLine { x: 0; y: root.plot.y + root.plot.height }
        }
    }
    Rectangle {
        objectName: "dot"
        visible: root.marked
        x: root.markAt.x - 4.5
        y: root.markAt.y - 4.5
        width: 9; height: 9; radius: 4.5
        color: root.color
        border.width: 2
        border.color: Theme.card
        Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
        Behavior on y { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
        onEntered: root.hovered = trend.hoverAfterMove(mouseX, root.hovered)
        onPositionChanged: mouse => root.hovered = trend.hoverAfterMove(mouse.x, root.hovered)
        onExited: root.hovered = -1
    }

    ChartTip {
        id: tipView
        objectName: "chartTip"
        // Read again with new points: the tip's figures may come from where
        // no binding can watch them.
        readonly property var content: root.marked && typeof root.tip === "function" && root.points
            ? root.tip(root.hovered) : null
        readonly property point centre: trend.plot.width >= 0 ? trend.tipCentreFor(root.hovered, root.tipSize.width, root.tipSize.height) : Qt.point(0, 0)
        opacity: content ? 1 : 0
        visible: opacity > 0
        enabled: false // never takes the pointer from the chart
        title: content ? content.title : ""
        rows: content ? content.rows : []
        color: content && content.color ? content.color : root.color
        x: centre.x - width / 2
        y: centre.y - height / 2
        width: implicitWidth
        height: implicitHeight
        onWidthChanged: root.tipSize = Qt.size(width, height)
        onHeightChanged: root.tipSize = Qt.size(width, height)
        Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }
}
