import QtQuick
import Vesh.Settings
import Vesh.Kit

// One line of a settings card: the title on the left, controls on the right.
Item {
    id: root
    property string title: ""
    property bool mono: false
    default property alias trailing: trailingRow.data
    // Width left for the trailing controls after the title and the gap.
    readonly property real trailingRoom: Math.max(0, width - 28 - titleText.implicitWidth - 12)

    width: parent ? parent.width : implicitWidth
    implicitWidth: 28 + titleText.implicitWidth + 12 + trailingRow.implicitWidth
    implicitHeight: Math.max(46, trailingRow.implicitHeight + 8)

    Text {
        id: titleText
        objectName: "rowTitle"
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, root.width - 28 - 12 - trailingRow.width)
        text: root.title
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        font: root.mono ? Theme.mono(13, Font.Medium) : Theme.font(13.5, Font.Medium)
        color: Theme.current.ink
    }
    Row {
        id: trailingRow
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
    }
}
