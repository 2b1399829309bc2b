import QtQuick
import Nimbrel.Kit
import Nimbrel.Model

// One slider of a sound channel with its caption before it and its value after it.
//   vm; caption; channelLabel (the spoken name is "<channelLabel> <caption>"); mixerKey;
//   shownValue: the value's text (sliderValue is the slider's value)
Row {
    id: control
    property StudioViewModel vm
    property string caption
    property string channelLabel
    property string mixerKey
    property string shownValue
    readonly property real sliderValue: slider.value

    spacing: 8

    MixerText {
        id: captionText
        anchors.verticalCenter: parent.verticalCenter
        text: control.caption
        size: 11.5
        alpha: 0.58
    }
    MixerValueSlider {
        id: slider
        objectName: "channelSlider"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(control.width - captionText.implicitWidth - 40 - 16, 40)
        vm: control.vm
        mixerKey: control.mixerKey
        label: control.channelLabel + " " + control.caption
        valueDescription: control.shownValue
    }
    MixerText {
        objectName: "channelValue"
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        horizontalAlignment: Text.AlignRight
        text: control.shownValue
        size: 12
        alpha: 0.82
    }
}
