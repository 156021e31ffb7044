import QtQuick
import Vesh.Kit

// A title and its detail, leading-aligned.
Column {
    property alias title: titleText.text
    property alias detail: detailText.text

    topPadding: 22
    bottomPadding: 20
    spacing: 6

    Text {
        id: titleText
        objectName: "messageTitle"
        width: parent.width
        color: UpdateLook.text
        font: Theme.font(15, Font.DemiBold)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
    Text {
        id: detailText
        objectName: "messageDetail"
        width: parent.width
        color: UpdateLook.white(0.75)
        font: Theme.font(13)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
}
