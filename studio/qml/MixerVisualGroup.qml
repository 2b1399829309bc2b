import QtQuick
import Nimbrel.Kit
import Nimbrel.Model

// The mixer tab's visual group: the theme's colour moods, the rain and secondary (particle)
// switches with their strength sliders, and the koi pond's summary with its two actions. A row
// shows only where it applies; a divider stands between two shown rows.
//   vm, texts; theme: the active theme (no id without one); controls: the tab's labels;
//   koiPondRowShown
MacGlassGroup {
    id: group
    property StudioViewModel vm
    property var texts: ({})
    property studioTheme theme
    property studioThemeControls controls
    property bool koiPondRowShown: false

    readonly property list<studioThemePreset> presets: theme.presets
    readonly property bool presetRowShown: presets.length > 0
    readonly property string rainLabel: vm.cleanToggleLabel(controls.rainToggleLabel || "")
    readonly property string secondaryLabel: vm.cleanToggleLabel(controls.secondaryToggleLabel || "")
    readonly property bool rainRowShown: (controls.rainToggleLabel || "").length > 0
    readonly property bool secondaryRowShown: (controls.secondaryToggleLabel || "").length > 0
    readonly property bool secondaryIsSize: theme.particleMode === "sakura" || theme.particleMode === "petals"

    label: texts["mixer.visualGroupTitle"] || ""

    MacFormRow {
        id: presetRow
        objectName: "presetChipsRow"
        visible: group.presetRowShown
        MixerText {
            id: moodLabel
            anchors.verticalCenter: parent.verticalCenter
            text: group.texts["mixer.colorMoodLabel"] || ""
            weight: Font.Medium
            alpha: 0.94
        }
        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(presetRow.availableWidth - moodLabel.implicitWidth - 16, 12)
            height: chips.height
            FlowChipScrollRow {
                id: chips
                anchors.right: parent.right
                width: Math.min(contentWidth, Math.max(parent.width - 12, 0))
                Repeater {
                    model: group.presets.length
                    MacChoiceChip {
                        required property int index
                        objectName: "presetChip:" + index
                        title: group.vm.presetShortName(group.presets[index].name) // qmllint disable unqualified
                        selected: index === group.vm.currentPresetIdx // qmllint disable unqualified
                        onClicked: group.vm.requestSelectPreset(index) // qmllint disable unqualified
                    }
                }
            }
        }
    }
    MacInsetDivider {
        visible: group.presetRowShown && (group.rainRowShown || group.secondaryRowShown || group.koiPondRowShown)
    }
    MixerToggleRow {
        objectName: "rainToggleRow"
        visible: group.rainRowShown
        vm: group.vm
        label: group.rainLabel
        flagKey: "rainEnabled"
        flagValue: group.vm.rainEnabled
        sliderLabel: group.controls.rainSliderLabel || ""
        caption: group.texts["mixer.intensityLabel"] || ""
        mixerKey: "rainRippleStrength"
    }
    MacInsetDivider {
        visible: group.rainRowShown && (group.secondaryRowShown || group.koiPondRowShown)
    }
    MixerToggleRow {
        objectName: "secondaryToggleRow"
        visible: group.secondaryRowShown
        vm: group.vm
        label: group.secondaryLabel
        flagKey: "petalsEnabled"
        flagValue: group.vm.petalsEnabled
        sliderLabel: group.controls.secondarySliderLabel || ""
        caption: group.texts[group.secondaryIsSize ? "mixer.sizeLabel" : "mixer.densityLabel"] || ""
        mixerKey: "petalSizeScale"
    }
    MacInsetDivider {
        visible: group.secondaryRowShown && group.koiPondRowShown
    }
    MacFormRow {
        id: pondRow
        objectName: "koiPondRow"
        visible: group.koiPondRowShown
        // Each time the row comes into view the engine is asked for a fresh pond.
        onVisibleChanged: if (visible) group.vm.requestRefreshPondState()
        Component.onCompleted: if (visible) group.vm.requestRefreshPondState()

        MixerText {
            anchors.verticalCenter: parent.verticalCenter
            width: 210
            text: group.texts["mixer.koiPondRowTitle"] || ""
            weight: Font.Medium
            alpha: 0.94
            minimumScale: 0.76
        }
        Rectangle {
            objectName: "pondSummaryBadge"
            anchors.verticalCenter: parent.verticalCenter
            width: badgeText.implicitWidth + 20
            height: badgeText.implicitHeight + 6
            radius: height / 2
            color: StudioColors.withOpacity(StudioColors.accentGold, 0.12)
            border.width: 1
            border.color: StudioColors.withOpacity(StudioColors.accentGold, 0.3)
            MixerText {
                id: badgeText
                anchors.centerIn: parent
                text: (group.vm.pond, group.texts, group.vm.pondSummaryBadgeText())
                size: 12
                weight: Font.DemiBold
                color: StudioColors.accentGold
            }
        }
        Item {
            width: Math.max(pondRow.availableWidth - 210 - badgeText.implicitWidth - 20 - pondButtons.width - 48, 0)
            height: 1
        }
        Row {
            id: pondButtons
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            MacGlassButton {
                objectName: "pondFeedButton"
                title: group.texts["mixer.feedButton"] || ""
                onClicked: {
                    group.vm.requestPondFeed()
                    group.vm.showToast(group.texts["toast.pondFed"] || "")
                }
            }
            MacGlassButton {
                objectName: "managePondButton"
                title: group.texts["mixer.managePondButton"] || ""
                onClicked: {
                    group.vm.requestRefreshPondState()
                    group.vm.showPondSheet = true
                }
            }
        }
    }
}
