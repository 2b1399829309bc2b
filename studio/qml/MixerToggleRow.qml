import QtQuick
import Nimbrel.Kit
import Nimbrel.Model

// A row of the visual group: a switch of a model flag and, while it is on and the theme names the
// slider, a strength slider on one mixer field with its caption and percentage.
//   vm; label (already cleaned); flagKey, flagValue; sliderLabel; caption; mixerKey
MacFormRow {
    id: row
    property StudioViewModel vm
    property string label
    property string flagKey
    property bool flagValue
    property string sliderLabel
    property string caption
    property string mixerKey

    readonly property bool strengthShown: flagValue && sliderLabel.length > 0

    MixerText {
        anchors.verticalCenter: parent.verticalCenter
        width: 196
        text: row.label
        weight: Font.Medium
        alpha: 0.94
        minimumScale: 0.86
    }
    Item {
        id: middle
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(row.availableWidth - 196 - toggle.width - 32, 0)
        height: strength.implicitHeight
        Row {
            id: strength
            objectName: "strengthControl"
            visible: row.strengthShown
            width: parent.width - 8
            spacing: 8
            MixerText {
                id: captionText
                anchors.verticalCenter: parent.verticalCenter
                text: row.caption
                size: 11.5
                alpha: 0.58
            }
            MixerValueSlider {
                id: slider
                objectName: "strengthSlider"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(strength.width - captionText.implicitWidth - 40 - 16, 40)
                vm: row.vm
                mixerKey: row.mixerKey
                label: row.sliderLabel
                valueDescription: row.vm.percentLabel(value)
            }
            MixerText {
                objectName: "strengthValue"
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                horizontalAlignment: Text.AlignRight
                text: row.vm.percentLabel(slider.value)
                size: 12
                alpha: 0.78
            }
        }
    }
    ModelBoundSwitch {
        id: toggle
        objectName: "flagSwitch"
        anchors.verticalCenter: parent.verticalCenter
        label: row.label
        modelValue: row.flagValue
        onRequested: value => row.vm.requestUpdateBool(row.flagKey, value)
    }
}
