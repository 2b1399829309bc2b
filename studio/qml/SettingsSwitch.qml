import QtQuick
import Nimbrel.Kit

// A glass switch that always shows `value`: a click reports the flipped value through `flipped` and
// the switch then follows `value` again, so it moves only when its owner takes the change.
//   value: the shown state; label: the spoken name; signal flipped(bool value)
MacGlassSwitch {
    id: control
    property bool value
    signal flipped(bool value)

    isOn: value
    onToggled: on => {
        control.flipped(on)
        control.isOn = Qt.binding(() => control.value)
    }
}
