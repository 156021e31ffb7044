import QtQuick
import Vesh.Kit
import Vesh.Model
import Vesh.Notch

// The notch panel's root: one black outline hanging from the top edge,
// holding the collapsed strip (cat and status mark) or the open card (header,
// the selected tab's page, tab bar). The outline grows and shrinks with the
// card's springs while the two layers cross-fade.
Item {
    id: root
    objectName: "NotchView"

    required property NotchState state
    property var controller: null
    // Set by the controller once the window has shown its first frame.
    property bool drawn: false

    readonly property real notchW: state.notchSize.width
    readonly property real notchH: state.notchSize.height
    readonly property real stripW: notchW + 92
    // 0 closed, 1 open: driven by the springs, so a screen change (a new
    // notch size) resizes at once while an opening still animates.
    property real progress: 0
    readonly property bool needsAttention: App.attentionCount > 0

    function mix(closed, open) { return closed + (open - closed) * progress }

    // Brings the request the keys answer into view on the sessions page: the
    // page keeps its offset while closed, which may have left it out of sight.
    function revealRequest() {
        if (!state.expanded || state.tab !== Notch.Sessions || App.pendingCount === 0) return
        const sessions = pageLoader.item
        if (sessions && sessions.revealHinted) sessions.revealHinted()
    }
    Connections {
        target: root.state
        function onExpandedChanged() {
            const sessions = pageLoader.item
            if (!root.state.expanded && sessions && sessions.followsHinted !== undefined)
                sessions.followsHinted = false
            root.revealSoon()
        }
    }
    Connections {
        target: App
        function onAttentionTickChanged() { root.revealSoon() }
    }
    // Now, and again once the new card has its final size.
    function revealSoon() {
        revealRequest()
        revealAgain.restart()
    }
    Timer {
        id: revealAgain
        interval: 120
        onTriggered: root.revealRequest()
    }

    // A group of its own: this item's `state` property is the notch's state.
    StateGroup {
        states: State {
            name: "open"
            when: root.state.expanded
            PropertyChanges { target: root; progress: 1 }
            PropertyChanges { target: card; opacity: 1 }
            PropertyChanges { target: strip; opacity: 0 }
        }
        transitions: [
            Transition {
                to: "open"
                NumberAnimation {
                    target: root; property: "progress"
                    duration: NotchSprings.open.duration; easing: NotchSprings.open.curve
                }
                NumberAnimation { target: strip; property: "opacity"; duration: 80; easing.type: Easing.InQuad }
                SequentialAnimation {
                    PauseAnimation { duration: 50 }
                    NumberAnimation { target: card; property: "opacity"; duration: 220; easing.type: Easing.OutQuad }
                }
            },
            Transition {
                from: "open"
                NumberAnimation {
                    target: root; property: "progress"
                    duration: NotchSprings.close.duration; easing: NotchSprings.close.curve
                }
                NumberAnimation { target: card; property: "opacity"; duration: 100; easing.type: Easing.InQuad }
                SequentialAnimation {
                    PauseAnimation { duration: 120 }
                    NumberAnimation { target: strip; property: "opacity"; duration: 200; easing.type: Easing.OutQuad }
                }
            }
        ]
    }

    NotchShape {
        id: shape
        objectName: "notchShape"
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.mix(root.stripW, root.state.expandedSize.width)
        height: root.mix(root.notchH, root.state.expandedSize.height)
        ear: root.mix(6, 14)
        bottomRadius: root.mix(12, 30)
        color: Theme.notchBackground

        // Both layers keep their own size and are cut to the shape as it moves.
        Item {
            anchors.fill: parent
            anchors.leftMargin: shape.ear
            anchors.rightMargin: shape.ear
            clip: true

            Item {
                id: card
                objectName: "notchCard"
                width: root.state.expandedSize.width
                height: root.state.expandedSize.height
                anchors.centerIn: parent
                opacity: 0
                visible: opacity > 0
                enabled: root.state.expanded

                Column {
                    x: 34
                    width: parent.width - 68
                    // The header starts 8 points below the notch band.
                    topPadding: root.notchH + 8
                    spacing: 12

                    NotchHeader {
                        id: header
                        width: parent.width
                        state: root.state
                        controller: root.controller
                    }

                    // The sessions tab scrolls its own list, which makes only
                    // the cards in sight; the page around it stands still.
                    Flickable {
                        id: page
                        readonly property bool listScrolls: !!pageLoader.item && pageLoader.item.scrolls === true
                        objectName: listScrolls ? "notchPageFrame" : "notchPage"
                        width: parent.width
                        height: card.height - parent.topPadding - header.height - parent.spacing
                        contentWidth: width
                        // The fade and the tab bar lie over the lowest part.
                        contentHeight: listScrolls ? height : pageLoader.height + 64
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true

                        Loader {
                            id: pageLoader
                            objectName: "notchPageLoader"
                            width: page.width
                            onLoaded: if (page.listScrolls) page.contentY = 0
                            // Built afresh whenever the tab changes.
                            sourceComponent: [sessionsPage, usagePage, serversPage, routesPage,
                                              updatesPage][root.state.tab]
                        }
                    }
                }

                // The page fades out over its lowest 66 points, under the tab bar.
                Rectangle {
                    objectName: "notchPageFade"
                    anchors.bottom: parent.bottom
                    x: 34
                    width: parent.width - 68
                    height: 66
                    gradient: Gradient {
                        GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0) }
                        GradientStop { position: 36 / 66; color: Theme.notchBackground }
                        GradientStop { position: 1; color: Theme.notchBackground }
                    }
                }

                NotchTabBar {
                    objectName: "notchTabBar"
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 14
                    anchors.horizontalCenter: parent.horizontalCenter
                    state: root.state
                    alert: root.needsAttention
                }
            }

            Item {
                id: strip
                objectName: "notchStrip"
                width: root.stripW
                height: root.notchH
                anchors.centerIn: parent
                visible: opacity > 0
                enabled: !root.state.expanded

                PixelCat {
                    objectName: "notchCat"
                    x: 6 + 12
                    anchors.verticalCenter: parent.verticalCenter
                    mood: NotchStatus.mood(root.needsAttention,
                                           App.sessionStatuses.length > 0 ? App.sessionStatuses[0] : -1)
                    gaze: root.state.gaze
                    paused: root.state.expanded
                    pixel: 1.3
                }

                Item {
                    id: markSlot
                    objectName: "notchMarkSlot"
                    readonly property int mark: NotchStatus.mark(root.needsAttention, App.playingUpdateId !== "",
                                                                   App.muted)
                    x: strip.width - 6 - 12 - width
                    width: 30
                    height: strip.height

                    AttentionMark {
                        objectName: "notchAttention"
                        visible: markSlot.mark === Notch.Attention
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    SymbolIcon {
                        id: waveform
                        objectName: "notchWaveform"
                        visible: markSlot.mark === Notch.Waveform
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        name: "waveform"
                        size: 12
                        color: Theme.amber
                        // The symbol's levels light up in turn while it plays.
                        SequentialAnimation on opacity {
                            running: waveform.visible
                            loops: Animation.Infinite
                            NumberAnimation { to: 0.45; duration: 450; easing.type: Easing.InOutQuad }
                            NumberAnimation { to: 1; duration: 450; easing.type: Easing.InOutQuad }
                        }
                    }
                    SymbolIcon {
                        objectName: "notchMuted"
                        visible: markSlot.mark === Notch.Muted
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        name: "speaker.slash.fill"
                        size: 10
                        color: Theme.notchMuted
                    }
                }

                TapHandler {
                    onTapped: if (root.controller) root.controller.expand()
                }
            }
        }
    }

    // One sample request's card, made unseen once the notch is first drawn
    // and let go: the engine builds a card's types, property caches and
    // fonts the first time it makes one, which would otherwise fall within
    // the frame that shows the first request. The card is made from the
    // list model's row the way the sessions list makes its own.
    Instantiator {
        objectName: "warmCard"
        property bool done: false
        active: root.drawn && !done
        asynchronous: true
        model: SessionCards { sample: true }
        delegate: SessionCard {}
        onObjectAdded: Qt.callLater(() => done = true)
    }

    Component {
        id: sessionsPage
        NotchSessions { scrolls: true; height: page.height }
    }
    Component { id: usagePage; NotchUsage {} }
    Component { id: serversPage; NotchServers {} }
    Component { id: routesPage; NotchRoutes {} }
    Component { id: updatesPage; NotchUpdates {} }
}
