import QtQuick
import Vesh.Settings
import Vesh.Kit

// The light gap between two rows of a settings card.
Rectangle {
    width: parent ? parent.width : 0
    height: 1.5
    color: Theme.card
}
