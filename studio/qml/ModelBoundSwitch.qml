import QtQuick
import Nimbrel.Kit

// A switch that shows a value of the model: a click reports the position it was moved to through
// requested(value), then the switch shows the model's value again, so it springs back when nothing
// took the change.
//   modelValue; label; signal requested(bool value)
MacGlassSwitch {
    id: control
    property bool modelValue
    signal requested(bool value)

    isOn: modelValue
    onToggled: value => {
        control.requested(value)
        control.isOn = Qt.binding(() => control.modelValue)
    }
}
