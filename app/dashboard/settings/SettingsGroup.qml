import QtQuick
import Vesh.Settings
import Vesh.Kit

// A tinted card of settings rows, with an optional caption under it.
Column {
    id: root
    property string caption: ""
    default property alias content: body.data

    width: parent ? parent.width : implicitWidth
    spacing: 8

    Rectangle {
        objectName: "groupCard"
        width: root.width
        height: body.implicitHeight
        radius: 12
        color: Qt.alpha(Theme.current.well, 0.7)
        Column {
            id: body
            width: parent.width
        }
    }
    Text {
        objectName: "groupCaption"
        visible: root.caption !== ""
        x: 4
        width: root.width - 8
        text: root.caption
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.font(12)
        lineHeightMode: Text.FixedHeight
        lineHeight: captionMetrics.lineSpacing + 2
        color: Theme.current.faint
        FontMetrics { id: captionMetrics; font: Theme.font(12) }
    }
}
