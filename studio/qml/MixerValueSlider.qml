import QtQuick
import Nimbrel.Kit
import Nimbrel.Model

// A slider on one numeric field of the model's mixer, keyed by the field's name. It follows the
// model except while it is dragged; every change is handed to the model's sending rule (written at
// once, sent at most once per key every 32 ms) and the end of a drag or an accessibility step sends
// the final value.
//   vm, mixerKey (its range comes from the model); centerValue (1.0); label, valueDescription
MacGlassSlider {
    id: slider
    property StudioViewModel vm
    property string mixerKey
    readonly property real modelValue: {
        const v = slider.vm ? slider.vm.mixer[slider.mixerKey] : undefined
        return v === undefined ? 0 : v
    }

    readonly property var range: slider.vm ? slider.vm.mixerSliderRanges[slider.mixerKey] : undefined

    from: range ? range.from : 0
    to: range ? range.to : 1
    centerValue: 1.0
    value: modelValue

    Binding {
        target: slider
        property: "value"
        value: slider.modelValue
        when: !slider.isDragging
        restoreMode: Binding.RestoreNone
    }
    onValueChanged: if (isDragging) vm.changeMixerSlider(mixerKey, value)
    onCommitted: finalValue => vm.commitMixerSlider(mixerKey, finalValue)
}
