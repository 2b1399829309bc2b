pragma ComponentBehavior: Bound
import QtQuick
import Nimbrel.Kit
import Nimbrel.Model

// The mixer tab's sound group: the master switch and volume and, while sound is on, one block per
// channel of the theme (rain, water, celestial) with its switch, test button, volume and pitch (rain:
// clarity) sliders, and the rain style chips. Sliders send by the mixer's rule, switches at once.
//   vm, texts; controls: the tab's control labels
MacGlassGroup {
    id: group
    property StudioViewModel vm
    // The map as the view reads it, by its record field names.
    readonly property studioMixer mixerValues: vm.mixer
    property var texts: ({})
    property studioThemeControls controls

    readonly property string waterLabel: vm.cleanToggleLabel(controls.touchSoundLabel || "")
    // The channels shown, in their order on screen.
    readonly property var channels: {
        const list = []
        if (controls.showRainChannel === true)
            list.push({name: "rain", label: vm.cleanToggleLabel(controls.rainSoundLabel || ""),
                       switchKey: "rainSoundEnabled", test: "rain", volumeKey: "rainVolume",
                       pitchKey: "rainTone", pitchCaption: texts["mixer.clarityInlineLabel"] || ""})
        if (waterLabel.length > 0)
            list.push({name: "water", label: waterLabel, switchKey: "waterEnabled", test: "water",
                       volumeKey: "waterVolume", pitchKey: "waterPitch",
                       pitchCaption: texts["mixer.pitchInlineLabel"] || ""})
        if (controls.showCelestialChannel === true)
            list.push({name: "celestial", label: vm.cleanToggleLabel(controls.celestialSoundLabel || ""),
                       switchKey: "celestialEnabled", test: "moon", volumeKey: "celestialVolume",
                       pitchKey: "celestialPitch", pitchCaption: texts["mixer.pitchInlineLabel"] || ""})
        return list
    }

    label: texts["mixer.soundGroupTitle"] || ""

    MacFormRow {
        id: masterRow
        objectName: "masterSoundRow"
        MixerText {
            anchors.verticalCenter: parent.verticalCenter
            width: 210
            text: group.texts["mixer.masterSoundLabel"] || ""
            weight: Font.Medium
            alpha: 0.94
            minimumScale: 0.76
        }
        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(masterRow.availableWidth - 210 - masterSwitch.width - 32, 0)
            height: masterVolume.implicitHeight
            Row {
                id: masterVolume
                objectName: "masterVolumeControl"
                visible: group.vm.soundEnabled
                width: parent.width - 8
                spacing: 8
                MixerText {
                    id: masterCaption
                    anchors.verticalCenter: parent.verticalCenter
                    text: group.texts["mixer.masterInlineLabel"] || ""
                    size: 11.5
                    alpha: 0.58
                }
                MixerValueSlider {
                    id: masterSlider
                    objectName: "masterVolumeSlider"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(masterVolume.width - masterCaption.implicitWidth - 40 - 16, 40)
                    vm: group.vm
                    mixerKey: "masterVolume"
                    label: group.texts["mixer.masterVolumeA11y"] || ""
                    valueDescription: group.vm.percentLabel(value)
                }
                MixerText {
                    objectName: "masterVolumeValue"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40
                    horizontalAlignment: Text.AlignRight
                    text: group.vm.percentLabel(masterSlider.value)
                    size: 12
                    alpha: 0.82
                }
            }
        }
        // Sends the position it was moved to; the worker and the engine take it as it is.
        ModelBoundSwitch {
            id: masterSwitch
            objectName: "masterSoundSwitch"
            anchors.verticalCenter: parent.verticalCenter
            label: group.texts["mixer.masterSoundLabel"] || ""
            modelValue: group.vm.soundEnabled
            onRequested: value => group.vm.requestUpdateBool("toggleMasterSound", value)
        }
    }
    Repeater {
        model: group.vm.soundEnabled ? group.channels : []
        Column {
            id: block
            required property var modelData
            required property int index
            objectName: "soundChannel:" + modelData.name
            width: parent ? parent.width : 0
            readonly property bool isOn: group.vm.mixer[modelData.switchKey] === true
            readonly property var styleLabels: group.controls.rainStyleLabels || []

            MacInsetDivider {}
            MacFormRow {
                id: header
                objectName: "channelHeader"
                MixerText {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(header.availableWidth - 16 - headerControls.width, 0)
                    text: block.modelData.label
                    weight: Font.Medium
                    alpha: 0.94
                    minimumScale: 0.8
                }
                Row {
                    id: headerControls
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    leftPadding: 12
                    MacGlassButton {
                        objectName: "channelTestButton"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: block.isOn
                        title: group.texts["mixer.testButton"] || ""
                        onClicked: {
                            group.vm.requestTestSoundChannel(block.modelData.test)
                            group.vm.showToast(group.texts["toast.testSoundPlayed"] || "")
                        }
                    }
                    ModelBoundSwitch {
                        objectName: "channelSwitch"
                        anchors.verticalCenter: parent.verticalCenter
                        label: block.modelData.label
                        modelValue: block.isOn
                        onRequested: value => group.vm.setMixerSwitch(block.modelData.switchKey, value)
                    }
                }
            }
            MacSubGrid {
                id: grid
                objectName: "channelSliders"
                visible: block.isOn
                leftContent: MixerChannelControl {
                    objectName: "channelVolume"
                    width: grid.halfWidth
                    vm: group.vm
                    caption: group.texts["mixer.volumeInlineLabel"] || ""
                    channelLabel: block.modelData.label
                    mixerKey: block.modelData.volumeKey
                    shownValue: group.vm.percentLabel(sliderValue)
                }
                rightContent: MixerChannelControl {
                    objectName: "channelPitch"
                    width: grid.halfWidth
                    vm: group.vm
                    caption: block.modelData.pitchCaption
                    channelLabel: block.modelData.label
                    mixerKey: block.modelData.pitchKey
                    shownValue: group.vm.pitchText(sliderValue)
                }
            }
            MacSubRow {
                id: styleRow
                objectName: "rainStyleRow"
                visible: block.modelData.name === "rain" && block.isOn && block.styleLabels.length >= 2
                FlowChipScrollRow {
                    width: Math.min(contentWidth, styleRow.availableWidth)
                    Repeater {
                        model: Math.min(block.styleLabels.length, 3)
                        MacChoiceChip {
                            required property int index
                            objectName: "rainStyleChip:" + index
                            title: block.styleLabels[index]
                            selected: index === group.mixerValues.rainSoundMode
                            onClicked: group.vm.selectRainStyle(index)
                        }
                    }
                }
            }
        }
    }
}
