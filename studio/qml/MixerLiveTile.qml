pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbrel.Kit
import Nimbrel.Preview
import Nimbrel.Model

// The mixer tab's tile: the active theme's scene, live, under its title, preset and the theme's
// action and reset buttons. The preview follows the preset, the rain and petal switches, the two
// strength sliders and the theme action at once.
//   vm, texts, root (the root view: showMixerResetConfirm); theme: the active theme;
//   controls: the tab's control labels; previewActive: the mixer tab is shown without a sheet
MacGlassGroup {
    id: tile
    property StudioViewModel vm
    // The map as the view reads it, by its record field names.
    readonly property studioMixer mixerValues: vm.mixer
    property var texts: ({})
    property var root
    property studioTheme theme
    property studioThemeControls controls
    property bool previewActive: false

    readonly property list<studioThemePreset> presets: theme.presets
    readonly property string actionLabel: controls.actionButtonLabel || ""

    // The tile rounds its own corners (the live scene in its texture), so no masked layer of the group
    // re-renders with the scene's frames.
    clipsRows: false

    Item {
        id: stack
        width: parent.width
        height: 168

        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Qt.rgba(0.08, 0.12, 0.22, 1)
        }
        RoundedStillPicture {
            anchors.fill: parent
            source: tile.vm.activeThemeThumbnailSource
            radius: 12
            covered: preview.opacity >= 1
        }
        StudioLiveMetalPreviewView {
            id: preview
            objectName: "mixerLivePreview"
            anchors.fill: parent
            cartridge: tile.vm.themeCartridge(tile.theme.id || "", false)
            presetIdx: tile.vm.currentPresetIdx
            rainEnabled: tile.vm.rainEnabled
            petalsEnabled: tile.vm.petalsEnabled
            rainRippleStrength: tile.mixerValues.rainRippleStrength
            petalSizeScale: tile.mixerValues.petalSizeScale
            actionEpoch: tile.vm.previewActionEpoch
            isActive: tile.previewActive
            interactiveHoverEnabled: tile.previewActive
            maxSidePx: 1280
            maxTexDim: 1280
            fps: 36
            cornerRadius: 12
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            gradient: Gradient {
                GradientStop { position: 0; color: StudioColors.black(0.08) }
                GradientStop { position: 0.52; color: StudioColors.black(0.18) }
                GradientStop { position: 1; color: StudioColors.black(0.76) }
            }
        }

        // The badge row.
        Rectangle {
            objectName: "mixerTileBadge"
            x: 14
            y: 11
            width: badgeRow.implicitWidth + 18
            height: badgeRow.implicitHeight + 8
            radius: height / 2
            color: StudioColors.black(0.42)
            border.width: 1
            border.color: StudioColors.white(0.14)
            Row {
                id: badgeRow
                anchors.centerIn: parent
                spacing: 5
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 6
                    height: 6
                    radius: 3
                    color: Qt.rgba(0.26, 0.90, 0.58, 1)
                }
                MixerText {
                    text: tile.texts["mixer.livePreviewBadge"] || ""
                    size: 11
                    weight: Font.DemiBold
                    alpha: 0.92
                }
            }
        }

        // The bottom row: the header at the leading edge, the actions at the trailing edge.
        Column {
            id: header
            objectName: "mixerTileHeader"
            x: 14
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            width: Math.max(stack.width - 28 - 12 - actions.width, 0)
            spacing: 2
            MixerText {
                objectName: "mixerTileTitle"
                width: parent.width
                text: tile.theme.displayTitle || ""
                size: 14.5
                weight: Font.DemiBold
                layer.enabled: StudioKitWarmUp.layersAllowed
                layer.effect: DropShadow {
                    verticalOffset: 1
                    radius: 3
                    samples: 7
                    color: StudioColors.black(0.45)
                }
            }
            MixerText {
                objectName: "mixerTilePreset"
                width: parent.width
                readonly property int index: tile.vm.currentPresetIdx
                visible: index >= 0 && index < tile.presets.length
                text: visible ? tile.vm.presetShortName(tile.presets[index].name) : ""
                size: 12
                alpha: 0.76
            }
        }
        Row {
            id: actions
            objectName: "mixerActionRow"
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            spacing: 6

            MacGlassButton {
                objectName: "mixerThemeActionButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: tile.actionLabel.length > 0
                title: tile.actionLabel
                onClicked: tile.vm.triggerThemeAction(tile.actionLabel)
            }
            MacGlassButton {
                objectName: "mixerResetButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: !tile.root.showMixerResetConfirm
                isGhost: true
                title: tile.texts["mixer.resetDefaultsButton"] || ""
                onClicked: tile.root.showMixerResetConfirm = true
            }
            Row {
                objectName: "mixerResetConfirmRow"
                anchors.verticalCenter: parent.verticalCenter
                visible: tile.root.showMixerResetConfirm
                spacing: 6
                MixerText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: tile.texts["mixer.resetConfirmPrompt"] || ""
                    size: 11.5
                    weight: Font.DemiBold
                    color: StudioColors.make(255, 159, 10)
                }
                MixerProminentButton {
                    objectName: "mixerResetConfirmButton"
                    anchors.verticalCenter: parent.verticalCenter
                    title: tile.texts["mixer.resetConfirmExecute"] || ""
                    onClicked: {
                        tile.root.showMixerResetConfirm = false
                        tile.vm.requestResetDefaults()
                        tile.vm.showToast(tile.texts["toast.defaultsRestored"] || "")
                    }
                }
                MacGlassButton {
                    objectName: "mixerResetCancelButton"
                    anchors.verticalCenter: parent.verticalCenter
                    isGhost: true
                    title: tile.texts["pond.cancelButton"] || ""
                    onClicked: tile.root.showMixerResetConfirm = false
                }
            }
        }
    }
}
