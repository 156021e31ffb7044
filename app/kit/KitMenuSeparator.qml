import QtQuick
import QtQuick.Controls.Basic as Basic
import Vesh.Kit

// A hairline between groups of a KitMenu; no room when not visible.
Basic.MenuSeparator {
    id: separator
    height: visible ? implicitHeight : 0
    topPadding: 4
    bottomPadding: 4
    leftPadding: 6
    rightPadding: 6
    contentItem: Rectangle {
        implicitHeight: 1
        color: Theme.current.line
    }
}
