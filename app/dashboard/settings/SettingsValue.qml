import QtQuick
import Vesh.Settings
import Vesh.Kit

// A read-only value at the end of a row; a long one loses its middle.
Text {
    property real maximumWidth: 400
    objectName: "settingsValue"
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    width: Math.min(implicitWidth, maximumWidth)
    textFormat: Text.PlainText
    maximumLineCount: 1
    elide: Text.ElideMiddle
    font: Theme.font(13.5)
    color: Theme.current.ink2
}
