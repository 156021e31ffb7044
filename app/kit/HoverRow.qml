import QtQuick
import Vesh.Kit

// A row that shows the well colour under the pointer.
Item {
    id: root
    property real radius: 10
    readonly property bool hovering: hover.hovered
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Rectangle {
        objectName: "highlight"
        anchors.fill: parent
        radius: root.radius
        color: root.hovering ? Theme.current.well : "transparent"
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }
    Item {
        id: holder
        anchors.fill: parent
    }
    HoverHandler { id: hover }
}
