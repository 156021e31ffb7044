import QtQuick
import Vesh.Kit

// From one version to another in a capsule, with a party popper when
// celebrating. The 18 points above belong to the pill.
Item {
    id: root
    property string from
    property string to
    property bool celebrate: false

    implicitWidth: pill.width
    implicitHeight: 18 + pill.height

    Rectangle {
        id: pill
        y: 18
        width: row.implicitWidth + 32
        height: 32
        radius: height / 2
        color: UpdateLook.white(0.08)
        border.width: 1
        border.color: UpdateLook.white(0.10)

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            Text {
                objectName: "pillFrom"
                anchors.verticalCenter: parent.verticalCenter
                text: root.from
                color: UpdateLook.white(0.55)
                font: Theme.font(13.5)
                textFormat: Text.PlainText
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "arrow.right"
                size: 10
                color: UpdateLook.white(0.45)
            }
            Text {
                objectName: "pillTo"
                anchors.verticalCenter: parent.verticalCenter
                text: root.to
                color: UpdateLook.text
                font: Theme.font(13.5, Font.DemiBold)
                textFormat: Text.PlainText
            }
            Text {
                objectName: "pillCelebration"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.celebrate
                text: "🎉"
                font.family: "Noto Color Emoji"
                font.pointSize: Theme.pt(13.5)
            }
        }
    }
}
