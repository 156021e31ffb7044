// The dashboard window: the sidebar and, beside it, the page panel with the
// page header over the page that App.page names.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Vesh.Dashboard
import Vesh.Kit
import Vesh.Model

Window {
    id: window

    // The tray menu's shortcuts, for the shell to carry out.
    signal openDashboardRequested()
    signal settingsRequested()
    signal quitRequested()

    // Set by a click just before it changes the page: only then do the
    // selection glide and the panel fade.
    property bool clicked: false

    function choose(page) {
        if (App.page === page) return
        clicked = true
        App.page = page
    }

    objectName: "dashboard"
    title: "Vesh Agent"
    width: 1380
    height: 880
    minimumWidth: 1180
    minimumHeight: 760
    color: Theme.current.window

    Shortcut { sequence: "Ctrl+D"; onActivated: window.openDashboardRequested() }
    Shortcut { sequence: "Ctrl+,"; onActivated: window.settingsRequested() }
    Shortcut { sequence: "Ctrl+Q"; onActivated: window.quitRequested() }

    // Rebuilt whole when the appearance changes, so every view reads the new
    // palette and the page starts again from the top.
    Loader {
        id: content
        objectName: "windowContent"
        anchors.fill: parent
        sourceComponent: windowContent
    }
    Connections {
        target: App.preferences
        function onAppearanceChanged() {
            content.active = false
            content.active = true
        }
    }

    Component {
        id: windowContent
        Item {
            Sidebar {
                id: sidebar
                objectName: "sidebar"
                width: 236
                height: parent.height
                glide: window.clicked
                shownServers: host.current ? host.current.shownServers : -1
                onChosen: page => window.choose(page)
            }

            Item {
                id: panel
                objectName: "pagePanel"
                x: 236
                y: 38
                width: parent.width - x - 10
                height: parent.height - y - 10

                SoftShadow {
                    anchors.fill: parent
                    anchors.margins: -spread
                    cornerRadius: 18
                    blur: 14
                    offsetY: 3
                    color: Qt.alpha(Theme.current.ink, 0.07)
                }
                SoftShadow {
                    anchors.fill: parent
                    anchors.margins: -spread
                    cornerRadius: 18
                    blur: 1.5
                    offsetY: 0.5
                    color: Qt.alpha(Theme.current.ink, 0.04)
                }
                PanelOutline {
                    objectName: "panelGround"
                    anchors.fill: parent
                    fill: Theme.current.panel
                }
                // The pages' padding keeps them clear of the rounded corners.
                Item {
                    id: host
                    anchors.fill: parent
                    clip: true
                    property Item current: null

                    function show(animated) {
                        const old = current
                        current = pageView.createObject(host, { page: App.page, opacity: animated ? 0 : 1 })
                        // Only the new page and the one fading out stay.
                        const children = host.children
                        for (let i = 0; i < children.length; ++i) {
                            const child = children[i]
                            if (child.objectName === "pageView" && child !== current && !(animated && child === old))
                                child.destroy()
                        }
                        fadeIn.stop()
                        fadeOut.stop()
                        if (animated && old) {
                            fadeIn.target = current
                            fadeOut.target = old
                            fadeIn.restart()
                            fadeOut.restart()
                        }
                    }
                    Component.onCompleted: show(false)
                    Connections {
                        target: App
                        function onPageChanged() {
                            host.show(window.clicked)
                            window.clicked = false
                        }
                    }
                    NumberAnimation {
                        id: fadeIn
                        property: "opacity"; to: 1
                        duration: Theme.ease.duration; easing: Theme.ease.curve
                    }
                    NumberAnimation {
                        id: fadeOut
                        property: "opacity"; to: 0
                        duration: Theme.ease.duration; easing: Theme.ease.curve
                        onFinished: if (target) target.destroy()
                    }
                }
                PanelOutline {
                    anchors.fill: parent
                    stroke: Theme.current.panelBorder
                    strokeWidth: 1
                }
            }
        }
    }

    // The page panel's ground or edge: corners of 24 on the left, 14 on the
    // right. Drawn with rectangles, each half clipped at the middle, rather
    // than a Shape: under the software renderer a Shape is drawn and flushed
    // whole whenever anything over it changes (the voice page's avatar, 30
    // times a second), where a rectangle repaints only what changed.
    component PanelOutline: Item {
        id: outline
        property color fill: "transparent"
        property color stroke: "transparent"
        property real strokeWidth: 0
        readonly property real middle: Math.round(width / 2)

        Item {
            width: outline.middle
            height: outline.height
            clip: true
            Rectangle {
                width: parent.width + 24
                height: parent.height
                radius: 24
                antialiasing: true
                color: outline.fill
                border.width: outline.strokeWidth
                border.color: outline.stroke
            }
        }
        Item {
            x: outline.middle
            width: outline.width - x
            height: outline.height
            clip: true
            Rectangle {
                x: -14
                width: parent.width + 14
                height: parent.height
                radius: 14
                antialiasing: true
                color: outline.fill
                border.width: outline.strokeWidth
                border.color: outline.stroke
            }
        }
    }

    // One page with its header, scrolling; made afresh for each page.
    Component {
        id: pageView
        Flickable {
            id: flick
            property int page
            // How many servers the page shows, -1 for a page that shows none.
            readonly property int shownServers: pageLoader.item && pageLoader.item.shownServers !== undefined
                                                ? pageLoader.item.shownServers : -1
            objectName: "pageView"
            anchors.fill: parent
            contentWidth: width
            contentHeight: column.implicitHeight + 26 + 30
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Basic.ScrollBar.vertical: Basic.ScrollBar {
                topPadding: 14
                bottomPadding: 14
                policy: flick.contentHeight > flick.height ? Basic.ScrollBar.AsNeeded : Basic.ScrollBar.AlwaysOff
            }

            Column {
                id: column
                x: 30
                y: 26
                width: flick.width - 60
                spacing: 22
                PageHeader {
                    width: parent.width
                    page: flick.page
                }
                Loader {
                    id: pageLoader
                    objectName: "pageLoader"
                    width: parent.width
                    source: Pages.file(flick.page)
                }
            }
        }
    }
}
