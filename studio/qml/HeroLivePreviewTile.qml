pragma ComponentBehavior: Bound
import QtQuick
import Nimbrel.Kit
import Nimbrel.Preview
import Nimbrel.Model

// The hero's background: the shown scene's still picture, its live preview over it, and a shade
// towards the bottom for the texts. An applied theme mirrors the engine's preset, switches, mixer
// strengths and theme action; a theme only being looked at runs on its own defaults.
//   vm; theme: the theme; isApplied; thumbnailSource; sceneCartridge: what the preview renders
//   previewActive: the browse tab is shown without a sheet
//   cornerRadius: the tile's rounded corners; the live picture rounds its own, so no masked layer
//   re-renders with its frames (the still picture's mask is drawn only when the picture changes)
Item {
    id: tile
    property StudioViewModel vm
    // The map as the view reads it, by its record field names.
    readonly property studioMixer mixerValues: vm.mixer
    property studioTheme theme
    property bool isApplied: false
    property string thumbnailSource
    property var sceneCartridge
    property bool previewActive: false
    property real cornerRadius: 0

    Rectangle {
        anchors.fill: parent
        radius: tile.cornerRadius
        color: StudioColors.make(13, 21, 38)
    }
    RoundedStillPicture {
        anchors.fill: parent
        pictureName: "heroStillPicture"
        source: tile.thumbnailSource
        radius: tile.cornerRadius
        covered: preview.opacity >= 1
    }
    StudioLiveMetalPreviewView {
        id: preview
        objectName: "heroLivePreview"
        anchors.fill: parent
        cartridge: tile.sceneCartridge
        presetIdx: tile.isApplied ? tile.vm.currentPresetIdx : 0
        rainEnabled: tile.isApplied ? tile.vm.rainEnabled : tile.theme.weatherDefaultEnabled === true
        petalsEnabled: tile.isApplied ? tile.vm.petalsEnabled : tile.theme.particlesEnabled === true
        rainRippleStrength: tile.isApplied ? tile.mixerValues.rainRippleStrength : 1
        petalSizeScale: tile.isApplied ? tile.mixerValues.petalSizeScale : 1
        actionEpoch: tile.isApplied ? tile.vm.previewActionEpoch : 0
        isActive: tile.previewActive
        interactiveHoverEnabled: tile.previewActive
        maxSidePx: 1440
        maxTexDim: 1440
        fps: 36
        cornerRadius: tile.cornerRadius
    }
    Rectangle {
        anchors.fill: parent
        radius: tile.cornerRadius
        gradient: Gradient {
            GradientStop { position: 0; color: StudioColors.black(0.06) }
            GradientStop { position: 0.46; color: StudioColors.black(0.10) }
            GradientStop { position: 1; color: StudioColors.rgba(5, 8, 17, 0.84) }
        }
    }
}
