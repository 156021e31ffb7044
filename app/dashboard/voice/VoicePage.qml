// The narrator's page: the paused banner when the account keeps Tovi silent,
// the voice card (voice, preview, speed, volume, mute) and the spoken updates
// of this run. Its only state is the preview, stopped when the page goes.
import QtQuick
import Vesh.Voice
import Vesh.Kit
import Vesh.Model

Item {
    id: page
    objectName: "VoicePage"
    // The banner for the account state, or null.
    readonly property var paused: VoiceTexts.paused(App.accountState, App.signInError, App.signInAddress,
                                                    App.planError, App.planAddress) || null
    readonly property alias preview: preview

    implicitWidth: 900
    implicitHeight: column.implicitHeight

    VoicePreview { id: preview }
    Component.onDestruction: preview.stop()
    Connections {
        target: App.preferences
        function onVoiceSpeedChanged() { preview.stop() }
    }

    Column {
        id: column
        width: page.width
        spacing: 14

        Card {
            id: banner
            objectName: "pausedBanner"
            visible: page.paused !== null
            width: parent.width
            Item {
                width: parent.width
                height: Math.max(38, bannerTexts.implicitHeight, bannerButton.height)
                Rectangle {
                    id: bannerIcon
                    anchors.verticalCenter: parent.verticalCenter
                    width: 38
                    height: 38
                    radius: 19
                    color: Qt.alpha(Theme.orange, 0.12)
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: "speaker.slash.fill"
                        size: 16
                        color: Theme.orange
                    }
                }
                Column {
                    id: bannerTexts
                    x: bannerIcon.width + 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - x - 12 - bannerButton.width
                    spacing: 3
                    Text {
                        objectName: "bannerTitle"
                        width: parent.width
                        text: page.paused ? page.paused.title : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.font(14.5, Font.DemiBold)
                        color: Theme.current.ink
                    }
                    Text {
                        objectName: "bannerDetail"
                        width: parent.width
                        text: page.paused ? page.paused.detail : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.font(12.5)
                        color: Theme.current.muted
                    }
                    Text {
                        objectName: "bannerError"
                        visible: text !== ""
                        width: parent.width
                        text: page.paused ? page.paused.error : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.font(12.5, Font.Medium)
                        color: Theme.orange
                    }
                    // The page its button could not open in a browser.
                    Item {
                        visible: copy.address !== ""
                        width: 1
                        height: copy.height + 3
                        CopyButton {
                            id: copy
                            y: 3
                            address: page.paused ? page.paused.address : ""
                        }
                    }
                }
                PrimaryButton {
                    id: bannerButton
                    objectName: "bannerButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.paused ? page.paused.button : ""
                    color: Theme.current.ink
                    size: 32
                    onClicked: VoiceTexts.bannerAction(App)
                }
            }
        }

        // Said once for the page, not on every update that went unheard.
        Card {
            objectName: "noAudioNotice"
            visible: App.noAudioOutput
            width: parent.width
            padding: 12
            Row {
                spacing: 10
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "speaker.slash.fill"
                    size: 13
                    color: Theme.orange
                }
                Text {
                    objectName: "noAudioText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "No audio output is available, so spoken updates can't be heard."
                    textFormat: Text.PlainText
                    font: Theme.font(13)
                    color: Theme.current.ink
                }
            }
        }

        Row {
            width: parent.width
            spacing: 14

            Card {
                id: voiceCard
                objectName: "voiceCard"
                width: (parent.width - parent.spacing) / 2
                enabled: page.paused === null
                opacity: enabled ? 1 : 0.5

                Column {
                    width: parent.width

                    Row {
                        spacing: 8
                        height: 22
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Voice"
                            textFormat: Text.PlainText
                            font: Theme.font(15, Font.DemiBold)
                            color: Theme.current.ink
                        }
                        Tag {
                            objectName: "mutedTag"
                            visible: App.preferences.muted
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Muted"
                            tint: Theme.amber
                        }
                    }

                    Item {
                        width: parent.width
                        height: 16 + 60
                        VoiceAvatar {
                            id: avatar
                            objectName: "voiceAvatar"
                            y: 16
                            width: 60
                            height: 60
                            speaking: preview.isPlaying || App.playingUpdateId !== ""
                        }
                        Column {
                            x: avatar.width + 14
                            anchors.verticalCenter: avatar.verticalCenter
                            width: parent.width - x - 10 - previewButton.width
                            spacing: 6
                            VoicePicker {
                                objectName: "voicePicker"
                                onChosen: voice => {
                                    preview.stop()
                                    VoiceTexts.choose(App, voice)
                                }
                            }
                            Text {
                                width: parent.width
                                text: "For voice updates."
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font: Theme.font(12.5)
                                color: Theme.current.muted
                            }
                        }
                        SoftButton {
                            id: previewButton
                            objectName: "previewButton"
                            anchors.right: parent.right
                            anchors.verticalCenter: avatar.verticalCenter
                            size: 30
                            width: Math.max(implicitWidth, 64 + 30)
                            symbol: preview.isPlaying ? "stop.fill" : "play.fill"
                            text: preview.isPlaying ? "Stop" : "Preview"
                            onClicked: {
                                if (preview.isPlaying)
                                    preview.stop()
                                else
                                    preview.play(App.preferences.voice, App.preferences.voiceSpeed, App.preferences.volume)
                            }
                        }
                    }

                    Item { width: 1; height: 22 }
                    VoiceSliderRow {
                        title: "Speaking speed"
                        value: VoiceTexts.speed(App.preferences.voiceSpeed)
                        Column {
                            width: parent.width
                            spacing: 4
                            VoiceSlider {
                                objectName: "speedSlider"
                                width: parent.width
                                from: 0.7
                                to: 1.2
                                stepSize: 0.05
                                snapMode: VoiceSlider.SnapAlways
                                value: App.preferences.voiceSpeed
                                onMoved: App.preferences.voiceSpeed = Math.round(value * 20) / 20
                            }
                            VoiceTicks {
                                x: 6
                                width: parent.width - 12
                                count: 11
                            }
                        }
                    }

                    Item { width: 1; height: 16 }
                    Rectangle { width: parent.width; height: 1; color: Theme.current.line }
                    Item { width: 1; height: 16 }

                    VoiceSliderRow {
                        title: "Volume"
                        value: Format.percent(App.preferences.volume * 100, 0)
                        Item {
                            width: parent.width
                            height: 18
                            SymbolIcon {
                                id: quiet
                                anchors.verticalCenter: parent.verticalCenter
                                name: "speaker.fill"
                                size: 11
                                color: Theme.current.faint
                            }
                            VoiceSlider {
                                objectName: "volumeSlider"
                                x: quiet.width + 10
                                width: parent.width - x - 10 - loud.width
                                from: 0.1
                                to: 1.0
                                value: App.volume
                                onMoved: App.volume = value
                            }
                            SymbolIcon {
                                id: loud
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                name: "speaker.wave.3.fill"
                                size: 11
                                color: Theme.current.faint
                            }
                        }
                    }

                    Item { width: 1; height: 16 }
                    Rectangle { width: parent.width; height: 1; color: Theme.current.line }
                    Item { width: 1; height: 4 }

                    SettingToggle {
                        objectName: "muteToggle"
                        width: parent.width
                        title: "Mute spoken updates"
                        detail: "Nothing is spoken and no credits are used while muted."
                        iconColor: Theme.current.muted
                        isOn: App.muted
                        onToggled: on => App.muted = on
                    }
                }
            }

            Card {
                objectName: "historyCard"
                width: (parent.width - parent.spacing) / 2

                Column {
                    width: parent.width
                    spacing: 6

                    CardHeader {
                        width: parent.width
                        title: "Recent updates"
                        icon: "clock.arrow.circlepath"
                        Text {
                            text: "This run · replays are free"
                            textFormat: Text.PlainText
                            font: Theme.font(12)
                            color: Theme.current.faint
                        }
                    }
                    Item { width: 1; height: 0 }
                    Text {
                        objectName: "historyEmpty"
                        visible: App.history.length === 0
                        width: parent.width
                        topPadding: 36
                        bottomPadding: 36
                        horizontalAlignment: Text.AlignHCenter
                        text: "Nothing spoken yet."
                        textFormat: Text.PlainText
                        font: Theme.font(13)
                        color: Theme.current.muted
                    }
                    Repeater {
                        model: App.history
                        delegate: Column {
                            id: entry
                            required property var modelData
                            required property int index
                            width: parent.width
                            SpokenRow {
                                objectName: "spokenRow"
                                width: parent.width
                                kind: ["Approval", "Summary", "StopFailure"][entry.modelData.kind] || "Summary"
                                text: Outside.shown(entry.modelData.text)
                                sessionName: Outside.shown(VoiceTexts.sessionName(App, entry.modelData.sessionKey))
                                at: entry.modelData.at
                                playing: App.playingUpdateId === entry.modelData.id
                                played: entry.modelData.played
                                onReplay: App.replay(entry.modelData)
                            }
                            Rectangle {
                                objectName: "historyDivider"
                                visible: entry.index < App.history.length - 1
                                x: 37
                                width: parent.width - 37
                                height: 1
                                color: Theme.current.hairline
                            }
                        }
                    }
                }
            }
        }
    }
}
