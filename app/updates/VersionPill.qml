import QtQuick
import Vesh.Kit

// From one version to another in a capsule, with a party popper when
// celebrating. The 18 points above belong to the pill. Versions too long for
// maxWidth are shortened at their end, each keeping at least half the room
// when both are long.
Item {
    id: root
    property string from
    property string to
    property bool celebrate: false
    property real maxWidth: Number.POSITIVE_INFINITY

    // What the two versions may take together.
    readonly property real room: maxWidth - 32 - arrow.width - row.spacing * (celebrate ? 3 : 2)
                                 - (celebrate ? party.implicitWidth : 0)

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
                id: fromText
                objectName: "pillFrom"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, Math.max(root.room / 2, root.room - toText.implicitWidth))
                elide: Text.ElideRight
                text: root.from
                color: UpdateLook.white(0.55)
                font: Theme.font(13.5)
                textFormat: Text.PlainText
            }
            SymbolIcon {
                id: arrow
                anchors.verticalCenter: parent.verticalCenter
                name: "arrow.right"
                size: 10
                color: UpdateLook.white(0.45)
            }
            Text {
                id: toText
                objectName: "pillTo"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, root.room - fromText.width)
                elide: Text.ElideRight
                text: root.to
                color: UpdateLook.text
                font: Theme.font(13.5, Font.DemiBold)
                textFormat: Text.PlainText
            }
            Text {
                id: party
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
