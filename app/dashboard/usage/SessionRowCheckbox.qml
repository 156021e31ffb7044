import QtQuick
import Vesh.Kit

// The small tick box of the sessions table.
Item {
    id: box
    property bool isOn: false
    signal toggled()

    width: 18
    height: 18

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: box.isOn ? Theme.current.ink : Theme.card
        border.width: 1
        border.color: box.isOn ? Theme.current.ink : Qt.rgba(0, 0, 0, 0.15)
    }
    SymbolIcon {
        objectName: "checkmark"
        visible: box.isOn
        anchors.centerIn: parent
        name: "checkmark"
        size: 9
        color: "white"
    }
    MouseArea {
        anchors.fill: parent
        onClicked: box.toggled()
    }
}
