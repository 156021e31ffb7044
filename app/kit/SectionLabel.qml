import QtQuick
import Vesh.Kit

// The heading above a group of cards: upper case, 11.5 semibold, tracked.
Text {
    property color textColor: Theme.current.muted
    textFormat: Text.PlainText
    font.family: Theme.textFamily
    font.pointSize: Theme.pt(11.5)
    font.weight: Font.DemiBold
    font.letterSpacing: 0.6
    font.capitalization: Font.AllUppercase
    color: textColor
}
