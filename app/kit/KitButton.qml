import QtQuick
import Vesh.Kit

// The one body behind the four button styles; ButtonLooks decides the
// look from (style, hovering, pressed, enabled).
Item {
    id: root

    property int kind: ButtonKind.Primary
    property color color: Theme.current.ink
    property bool destructive: false
    property bool filled: false
    // Height of a capsule, side of a circle or square.
    property real size: 32
    property string text: ""
    property string symbol: ""
    property string tip: ""
    property real labelSize: 13
    property int labelWeight: Font.Medium
    // Changed only when the pointer enters or leaves (not when enabled changes).
    property bool hovering: false
    readonly property bool pressed: area.pressed
    readonly property bool capsule: kind === ButtonKind.Primary || kind === ButtonKind.Soft
    readonly property var look: ButtonLooks.look(kind, Theme.current, color, destructive, filled,
                                                 hovering, pressed, enabled)
    readonly property alias toolTip: toolTip
    signal clicked()

    implicitHeight: size
    implicitWidth: capsule ? ButtonLooks.width(kind, label.implicitWidth, size) : size
    opacity: look.opacity
    scale: look.scale
    containmentMask: mask

    Behavior on scale {
        enabled: root.capsule
        NumberAnimation { duration: 100; easing.type: Easing.OutQuad }
    }

    RoundMask {
        id: mask
        width: root.width
        height: root.height
        radius: root.kind === ButtonKind.Icon ? 0 : Math.min(root.width, root.height) / 2
    }

    // Drop shadow of the soft style.
    SoftShadow {
        objectName: "shadow"
        visible: root.kind === ButtonKind.Soft
        anchors.fill: ground
        anchors.margins: -spread
        cornerRadius: ground.radius
        blur: 2
        offsetY: 1
        color: Qt.rgba(0, 0, 0, 0.03)
    }

    Rectangle {
        id: ground
        objectName: "ground"
        anchors.fill: parent
        radius: root.kind === ButtonKind.Icon ? 8 : Math.min(width, height) / 2
        color: root.look.fill
        border.width: root.look.border.a > 0 ? 1 : 0
        border.color: root.look.border
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }

    Row {
        id: label
        anchors.centerIn: parent
        spacing: 5
        SymbolIcon {
            objectName: "symbol"
            visible: root.symbol !== ""
            anchors.verticalCenter: parent.verticalCenter
            name: root.symbol
            size: Math.round(root.labelSize * 1.1)
            color: root.look.label
        }
        Text {
            objectName: "label"
            visible: root.text !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            textFormat: Text.PlainText
            font: Theme.font(root.labelSize, root.labelWeight)
            color: root.look.label
            Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
        }
    }

    // Hover reaches a disabled button too, so its tooltip still shows.
    HoverHandler {
        id: hover
        onHoveredChanged: root.hovering = ButtonLooks.hoverAfter(root.kind, hovered, root.enabled)
    }

    MouseArea {
        id: area
        anchors.fill: parent
        containmentMask: mask
        enabled: root.enabled
        onClicked: root.clicked()
    }

    PlainToolTip {
        id: toolTip
        visible: root.tip !== "" && hover.hovered
        text: root.tip
    }
}
