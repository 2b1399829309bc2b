pragma ComponentBehavior: Bound
import QtQuick
import Nimbrel.Kit
import Nimbrel.Model

// The mixer tab's music group: the music switch and, while music is on, the player: transport and
// repeat buttons, the music volume, the seek bar, the engine's error, the playlist, the drop zone for
// music files and the playback options. It owns no music state: it draws the model's music fields
// and reports every action through the model.
//   vm, texts; controls: the tab's control labels (musicReactiveToggleLabel)
MacGlassGroup {
    id: group
    property StudioViewModel vm
    property var texts: ({})
    property studioThemeControls controls

    readonly property bool playingNow: vm.musicIsPlaying && !vm.musicIsPaused
    readonly property string ripplesLabel: (controls.musicReactiveToggleLabel || "").length > 0
                                           ? controls.musicReactiveToggleLabel
                                           : texts["mixer.musicReactiveFallbackLabel"] || ""

    label: texts["mixer.musicGroupTitle"] || ""

    MacFormRow {
        id: switchRow
        objectName: "musicSwitchRow"
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(switchRow.availableWidth - musicSwitch.width - 16, 0)
            spacing: 2
            MixerText {
                width: parent.width
                text: group.texts["mixer.musicPlayToggleTitle"] || ""
                weight: Font.Medium
                alpha: 0.94
            }
            MixerText {
                width: parent.width
                text: group.texts["mixer.musicPlayToggleSubtitle"] || ""
                size: 11
                alpha: 0.48
            }
        }
        ModelBoundSwitch {
            id: musicSwitch
            objectName: "musicSwitch"
            anchors.verticalCenter: parent.verticalCenter
            label: group.texts["mixer.musicPlayToggleTitle"] || ""
            modelValue: group.vm.melodyEnabled
            onRequested: value => group.vm.requestUpdateBool("melodyEnabled", value)
        }
    }
    Rectangle {
        id: panel
        objectName: "musicPlayerPanel"
        visible: group.vm.melodyEnabled
        width: parent ? parent.width : 0
        height: visible ? panelColumn.implicitHeight + 24 : 0
        color: StudioColors.black(0.22)
        Rectangle {
            width: parent.width
            height: 1
            color: StudioColors.white(0.06)
        }
        Column {
            id: panelColumn
            x: 16
            y: 12
            width: parent.width - 32
            spacing: 10

            // Transport and volume.
            Item {
                width: parent.width
                height: Math.max(transport.height, volume.height)
                Row {
                    id: transport
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    PlayerTransportButton {
                        objectName: "prevTrackButton"
                        anchors.verticalCenter: parent.verticalCenter
                        systemIcon: "backward.end.fill"
                        accessibleName: group.texts["mixer.prevTrackA11y"] || ""
                        onClicked: group.vm.requestPrevTrack()
                    }
                    PlayerTransportButton {
                        objectName: "playPauseButton"
                        anchors.verticalCenter: parent.verticalCenter
                        isPrimary: true
                        systemIcon: group.playingNow ? "pause.fill" : "play.fill"
                        accessibleName: group.texts[group.playingNow ? "mixer.pauseA11y" : "mixer.playA11y"] || ""
                        onClicked: group.vm.requestToggleMusicPause()
                    }
                    PlayerTransportButton {
                        objectName: "nextTrackButton"
                        anchors.verticalCenter: parent.verticalCenter
                        systemIcon: "forward.end.fill"
                        accessibleName: group.texts["mixer.nextTrackA11y"] || ""
                        onClicked: group.vm.requestNextTrack()
                    }
                    MacGlassButton {
                        objectName: "repeatModeButton"
                        anchors.verticalCenter: parent.verticalCenter
                        isGhost: true
                        title: (group.vm.musicRepeatMode, group.vm.activeLanguage, group.vm.repeatModeLabel())
                        onClicked: group.vm.requestSetRepeatMode(group.vm.nextRepeatMode())
                    }
                }
                Row {
                    id: volume
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    StudioSymbol {
                        objectName: "musicVolumeSymbol"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        name: (group.vm.mixer, group.vm.musicVolumeSymbol())
                        size: 11.5
                        color: StudioColors.white(0.62)
                    }
                    MixerText {
                        id: volumeCaption
                        anchors.verticalCenter: parent.verticalCenter
                        text: group.texts["mixer.musicVolumeInlineLabel"] || ""
                        size: 12
                        alpha: 0.68
                    }
                    MixerValueSlider {
                        id: volumeSlider
                        objectName: "musicVolumeSlider"
                        anchors.verticalCenter: parent.verticalCenter
                        // 210 wide where the row has the room, never over the transport buttons.
                        width: Math.max(Math.min(210, panelColumn.width - transport.width - 20 - 16 - volumeCaption.implicitWidth - 40 - 24), 80)
                        vm: group.vm
                        mixerKey: "melodyVolume"
                        label: group.texts["mixer.musicVolumeA11y"] || ""
                        valueDescription: group.vm.percentLabel(value)
                    }
                    MixerText {
                        objectName: "musicVolumeValue"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40
                        horizontalAlignment: Text.AlignRight
                        text: group.vm.percentLabel(volumeSlider.value)
                        size: 12
                        alpha: 0.82
                    }
                }
            }

            // The seek bar, while the track's length is known.
            Row {
                id: seekRow
                objectName: "seekRow"
                visible: group.vm.musicDurationSeconds > 0.1
                width: parent.width
                spacing: 10
                MixerText {
                    objectName: "positionText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 38
                    text: group.vm.playbackTimeText(group.vm.musicPositionSeconds)
                    font.family: "Noto Sans Mono"
                    size: 11
                    alpha: 0.55
                }
                MacGlassSlider {
                    id: seekSlider
                    objectName: "seekSlider"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(seekRow.width - 38 - 38 - 20, 40)
                    readonly property real modelValue: Math.min(group.vm.musicPositionSeconds, group.vm.musicDurationSeconds)
                    from: 0
                    to: Math.max(group.vm.musicDurationSeconds, 0.2)
                    value: modelValue
                    label: group.texts["mixer.playbackPositionA11y"] || ""
                    valueDescription: group.vm.playbackTimeText(group.vm.musicPositionSeconds)
                    Binding {
                        target: seekSlider
                        property: "value"
                        value: seekSlider.modelValue
                        when: !seekSlider.isDragging
                        restoreMode: Binding.RestoreNone
                    }
                    onEditingChanged: editing => group.vm.isSeekingMusic = editing
                    onValueChanged: if (isDragging) group.vm.musicPositionSeconds = value
                    onCommitted: position => {
                        group.vm.isSeekingMusic = false
                        group.vm.requestSeekMusic(position)
                    }
                }
                MixerText {
                    objectName: "durationText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 38
                    horizontalAlignment: Text.AlignRight
                    text: group.vm.playbackTimeText(group.vm.musicDurationSeconds)
                    font.family: "Noto Sans Mono"
                    size: 11
                    alpha: 0.55
                }
            }

            MixerText {
                objectName: "musicErrorLine"
                visible: group.vm.musicErrorMessage.length > 0
                width: parent.width
                text: group.vm.musicErrorMessage
                size: 11.5
                color: StudioColors.make(255, 159, 10)
                wrapMode: Text.Wrap
                maximumLineCount: 3
            }

            // The playlist, in the engine's order, under a hairline.
            Item {
                width: parent.width
                height: playlistColumn.height + 8
                Rectangle {
                    width: parent.width
                    height: 1
                    color: StudioColors.white(0.07)
                }
                Column {
                    id: playlistColumn
                    objectName: "playlist"
                    y: 8
                    width: parent.width
                    spacing: 3
                    Repeater {
                    model: group.vm.musicPlaylist
                    MusicPlaylistRowView {
                        id: trackRow
                        required property int index
                        required title
                        required property string trackId
                        required property string kind
                        required property real durationSeconds
                        objectName: "trackRow:" + trackId
                        width: parent ? parent.width : 0
                        number: index + 1
                        isSelected: trackId === group.vm.currentTrackId
                        isPlaying: group.playingNow
                        badgeText: (group.texts, trackRow.kind, trackRow.durationSeconds,
                                    group.vm.trackBadgeText(index))
                        canDelete: trackId.startsWith("user:")
                        deleteA11y: canDelete ? group.vm.deleteTrackA11yText(trackRow.title) : ""
                        onSelectClicked: group.vm.requestSelectTrack(trackId)
                        onDeleteClicked: group.vm.requestRemoveMusicTrack(trackId)
                    }
                    }
                }
            }

            MusicFileDropZoneBar {
                objectName: "musicDropZone"
                width: parent.width
                promptText: group.texts["mixer.musicDropZonePrompt"] || ""
                onPickFiles: group.vm.requestAddMusicFiles()
                onDropURLs: urls => group.vm.requestDropMultipleURLs(urls)
            }

            // Playback options, under a hairline.
            Item {
                width: parent.width
                height: optionsColumn.height + 8
                Rectangle {
                    width: parent.width
                    height: 1
                    color: StudioColors.white(0.07)
                }
            Column {
                id: optionsColumn
                objectName: "musicOptions"
                y: 8
                width: parent.width
                spacing: 8
                Column {
                    objectName: "playbackModeOptions"
                    visible: group.vm.currentTrackIsUserAudioFile || group.vm.playlistHoldsUserAudioFile
                    width: parent.width
                    spacing: 6
                    Item {
                        width: parent.width
                        height: modeChips.height
                        MixerText {
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.max(parent.width - modeChips.width - 8, 0)
                            text: group.texts["mixer.customMp3ModeLabel"] || ""
                            size: 12
                            alpha: 0.68
                        }
                        Row {
                            id: modeChips
                            anchors.right: parent.right
                            spacing: 6
                            MacChoiceChip {
                                objectName: "originalPlaybackChip"
                                title: group.texts["mixer.originalPlaybackChip"] || ""
                                selected: !group.vm.audioResynthEnabled
                                onClicked: group.vm.chooseAudioResynth(false)
                            }
                            MacChoiceChip {
                                objectName: "musicBoxResynthChip"
                                title: group.texts["mixer.musicBoxResynthChip"] || ""
                                selected: group.vm.audioResynthEnabled
                                onClicked: group.vm.chooseAudioResynth(true)
                            }
                        }
                    }
                    MixerText {
                        objectName: "analysisLine"
                        visible: group.vm.audioResynthEnabled && group.vm.currentTrackIsUserAudioFile
                                 && group.vm.audioResynthSummary.length > 0
                        width: parent.width
                        text: group.vm.waveformAnalysisText(group.vm.audioResynthSummary)
                        size: 11
                        color: StudioColors.withOpacity(StudioColors.accentBlue, 0.92)
                    }
                }
                Item {
                    objectName: "ripplesRow"
                    width: parent.width
                    height: ripplesSwitch.height
                    MixerText {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(parent.width - ripplesSwitch.width - 8, 0)
                        text: group.ripplesLabel
                        size: 12
                        alpha: 0.68
                    }
                    ModelBoundSwitch {
                        id: ripplesSwitch
                        objectName: "ripplesSwitch"
                        anchors.right: parent.right
                        label: group.ripplesLabel
                        modelValue: group.vm.musicReactiveRipples
                        onRequested: value => group.vm.chooseMusicReactiveRipples(value)
                    }
                }
            }
            }
        }
    }
}
