import QtQuick
import Vesh.Kit

// A plain column title of the sessions table.
Text {
    anchors.verticalCenter: parent.verticalCenter
    textFormat: Text.PlainText
    font: Theme.font(13, Font.Medium)
    color: Theme.current.muted
    elide: Text.ElideRight
}
