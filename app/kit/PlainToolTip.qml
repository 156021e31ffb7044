import QtQuick
import QtQuick.Controls.Basic as Basic
import Vesh.Kit

// A tooltip whose text is never read as markup.
Basic.ToolTip {
    id: tip
    delay: 500
    contentItem: Text {
        objectName: "toolTipText"
        text: tip.text
        textFormat: Text.PlainText
        font: Theme.font(12)
        color: Theme.current.ink
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        color: Theme.card
        radius: 6
        border.width: 1
        border.color: Theme.current.line
    }
}
