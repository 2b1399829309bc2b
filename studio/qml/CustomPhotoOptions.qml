import QtQuick
import Nimbrel.Kit
import Nimbrel.Model

// The options of a display that shows a photo: what is drawn over it, copying it to every display,
// going back to the theme, its framing and, with water and koi, the water level.
//   vm; disp: the selected display of vm.displaySection; texts
Item {
    id: panel
    required property StudioViewModel vm
    property studioSelectedDisplay disp
    property var texts: ({})

    readonly property string displayKey: disp.displayKey || ""
    implicitHeight: column.implicitHeight + 24
    width: parent ? parent.width : implicitWidth

    function text(key) {
        return texts["monitor." + key] || ""
    }

    Rectangle {
        anchors.fill: parent
        color: StudioColors.black(0.24)
    }
    Rectangle {
        width: parent.width
        height: 1
        color: StudioColors.white(0.06)
    }

    Column {
        id: column
        x: 24
        y: 12
        width: parent.width - 24 - 16
        spacing: 11

        // The effect row; its buttons go to a second row when the width is short.
        Item {
            id: effectSection
            readonly property real labelWidth: Math.max(96, effectLabel.implicitWidth)
            readonly property bool wide: labelWidth + 12 + effects.width + 8 + 12 + buttons.implicitWidth <= width
            width: parent.width
            height: wide ? Math.max(effects.height, buttons.height)
                         : effects.height + 8 + buttons.height
            Text {
                id: effectLabel
                width: effectSection.labelWidth
                anchors.verticalCenter: effects.verticalCenter
                text: panel.text("photoEffectModeLabel")
                font.family: StudioColors.fontFamily
                font.pixelSize: 12
                font.weight: Font.Medium
                color: StudioColors.white(0.75)
            }
            MacSegmentedControl {
                id: effects
                objectName: "photoEffectControl"
                x: effectSection.labelWidth + 12
                y: effectSection.wide ? (effectSection.height - height) / 2 : 0
                options: [
                    { value: 0, label: panel.text("photoEffectOriginalOnly") },
                    { value: 1, label: panel.text("photoEffectParticles") },
                    { value: 2, label: panel.text("photoEffectWaterAndKoi") }
                ]
                selection: panel.disp.photoEffectIndex
                onSelected: value => panel.vm.requestSetPhotoEffect(panel.displayKey, value)
            }
            Row {
                id: buttons
                x: effectSection.width - width
                y: effectSection.wide ? (effectSection.height - height) / 2 : effects.height + 8
                spacing: effectSection.wide ? 12 : 8
                MacGlassButton {
                    objectName: "photoApplyAllButton"
                    visible: panel.disp.showApplyAll === true
                    title: panel.text("photoApplyAllDisplaysButton")
                    onClicked: panel.vm.requestApplyPhotoToAllDisplays(panel.displayKey, panel.disp.photoPath || "")
                }
                MacGlassButton {
                    objectName: "photoRestoreThemeButton"
                    title: panel.text("photoRestoreThemeButton")
                    isGhost: true
                    onClicked: panel.vm.requestSetDisplayBackdropMode(panel.displayKey,
                                                                       panel.disp.isMain ? "same" : "auto_panorama")
                }
            }
        }

        PhotoSliderRow {
            objectName: "photoFramingRow"
            width: parent.width
            label: panel.text("photoHorizontalFramingLabel")
            lowText: panel.text("photoFramingLeft")
            highText: panel.text("photoFramingRight")
            modelValue: panel.disp.photoFocalX || 0
            valueText: panel.disp.focalPercent || ""
            from: 0
            to: 1
            centerValue: 0.5
            onChanged: (value, isFinal) => panel.vm.requestSetDisplayPhotoFocalX(panel.displayKey, value, isFinal)
        }
        PhotoSliderRow {
            objectName: "photoWaterLevelRow"
            visible: panel.disp.photoPondEnabled === true
            width: parent.width
            label: panel.text("photoWaterLevelLabel")
            lowText: panel.text("photoWaterLevelLow")
            highText: panel.text("photoWaterLevelHigh")
            modelValue: panel.disp.photoHorizonUv || 0
            valueText: panel.disp.horizonPercent || ""
            from: 0.2
            to: 0.68
            centerValue: 0.46
            onChanged: (value, isFinal) => panel.vm.requestSetDisplayPhotoHorizon(panel.displayKey, value, isFinal)
        }
    }
}
