import QtQuick
import Vesh.Voice
import Vesh.Kit

// A titled slider: title and value on one line, the control under them.
Column {
    id: root
    property string title: ""
    property string value: ""
    default property alias control: holder.data

    width: parent ? parent.width : 300
    spacing: 8

    Item {
        width: parent.width
        height: Math.max(titleText.implicitHeight, valueText.implicitHeight)
        Text {
            id: titleText
            text: root.title
            textFormat: Text.PlainText
            font: Theme.font(13.5, Font.Medium)
            color: Theme.current.ink
        }
        Text {
            id: valueText
            objectName: "sliderValue"
            anchors.right: parent.right
            text: root.value
            textFormat: Text.PlainText
            font: Theme.mono(13)
            color: Theme.current.ink2
        }
    }
    Item {
        id: holder
        width: parent.width
        height: childrenRect.height
    }
}
