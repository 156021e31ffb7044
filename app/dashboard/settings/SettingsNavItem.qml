import QtQuick
import Vesh.Settings
import Vesh.Kit
import Vesh.Model

// A pane's row in the settings navigation.
Item {
    id: root
    property int pane: 0
    property string title: ""
    property string symbol: ""
    readonly property bool selected: App.settingsPane === pane

    width: parent ? parent.width : 176
    height: 32

    Rectangle {
        objectName: "navHighlight"
        anchors.fill: parent
        radius: 8
        color: root.selected ? Theme.current.well : "transparent"
        Behavior on color { ColorAnimation { duration: Theme.ease.duration; easing: Theme.ease.curve } }
    }
    Item {
        id: icon
        x: 10
        width: 18
        height: parent.height
        SymbolIcon {
            anchors.centerIn: parent
            name: root.symbol
            size: 14
            color: root.selected ? Theme.current.accent : Theme.current.muted
        }
    }
    Text {
        objectName: "navTitle"
        x: icon.x + icon.width + 10
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - x - 10
        text: root.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: Theme.font(13.5, root.selected ? Font.DemiBold : Font.Normal)
        color: root.selected ? Theme.current.ink : Theme.current.ink2
    }
    MouseArea {
        anchors.fill: parent
        onClicked: if (!root.selected) App.settingsPane = root.pane
    }
}
