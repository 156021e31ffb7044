import QtQuick
import Vesh.Notch

// One row of the sessions tab: keeps its identity (the session's key) while
// its session changes, and shows a permission card or a running card as the
// session's status asks.
Item {
    id: root
    objectName: "sessionCard"

    required property string key
    required property int kind
    required property var session
    required property string title
    required property string agent
    required property bool failed
    required property string statusWord
    required property string bannerTitle
    required property string bannerSymbol
    required property string detailRest
    required property string preview
    required property int tailBreaks
    required property int tailChars
    required property bool hasAnswers
    required property bool showsShortcuts
    required property var denyKeys
    required property var alwaysAllowKeys
    required property var allowKeys
    required property string age
    required property var usage
    required property string branchLine
    required property string spend
    required property string tokens
    required property string prompt
    required property string message
    required property string activity
    required property bool working
    required property string stateText
    // The list the card is a row of; it makes the "Always allow" tooltip.
    property SessionCards cardList: null
    // The most height the list can show at once: an opened subject leaves
    // the card no taller.
    property real room: Infinity
    // True while the whole subject is open.
    readonly property bool opened: !!loader.item && loader.item.expanded === true

    implicitWidth: 572
    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    Loader {
        id: loader
        width: parent.width
        sourceComponent: root.kind === SessionCards.Attention ? attention : running
    }
    Component {
        id: attention
        SessionCardAttention { card: root }
    }
    Component {
        id: running
        SessionCardRunning { card: root }
    }
}
