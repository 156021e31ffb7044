import QtQuick
import Vesh.Settings
import Vesh.Kit
import Vesh.Model

// Three appearance tiles side by side; each miniature keeps its own palette,
// the frames and texts follow the active one.
Row {
    id: root
    objectName: "themePicker"
    // Padding, miniature, gap and caption row.
    readonly property real tileHeight: 10 + 104 + 10 + 36 + 10

    spacing: 12

    Repeater {
        model: ThemeTiles.tiles
        delegate: Item {
            id: tile
            required property var modelData
            readonly property var palette: Theme.palette(modelData.raw)
            readonly property bool selected: App.preferences.appearance === modelData.appearance

            objectName: "tile-" + modelData.raw
            width: (root.width - 2 * root.spacing) / 3
            height: root.tileHeight

            Rectangle {
                objectName: "tileFrame"
                anchors.fill: parent
                radius: 16
                color: Theme.card
                border.width: tile.selected ? 2 : 1
                border.color: tile.selected ? tile.palette.accent : Theme.current.line
                Behavior on border.color { ColorAnimation { duration: Theme.ease.duration; easing: Theme.ease.curve } }
            }
            Column {
                x: 10
                y: 10
                width: parent.width - 20
                spacing: 10
                ThemeThumbnail {
                    width: parent.width
                    height: 104
                    palette: tile.palette
                }
                Item {
                    width: parent.width
                    height: 36
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 20 - 4
                        spacing: 2
                        Text {
                            objectName: "tileName"
                            text: tile.modelData.name
                            textFormat: Text.PlainText
                            font: Theme.font(13.5, Font.DemiBold)
                            color: Theme.current.ink
                        }
                        Text {
                            objectName: "tileDescription"
                            width: parent.width
                            text: tile.modelData.description
                            textFormat: Text.PlainText
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            font: Theme.font(12)
                            color: Theme.current.muted
                        }
                    }
                    Item {
                        objectName: "tileMark"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        Rectangle {
                            anchors.fill: parent
                            radius: 10
                            color: tile.selected ? tile.palette.accent : "transparent"
                            border.width: tile.selected ? 0 : 1.5
                            border.color: tile.selected ? tile.palette.accent : Theme.current.line
                        }
                        SymbolIcon {
                            visible: tile.selected
                            anchors.centerIn: parent
                            name: "checkmark"
                            size: 10
                            color: "white"
                        }
                    }
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: if (!tile.selected) App.preferences.appearance = tile.modelData.appearance
            }
        }
    }
}
