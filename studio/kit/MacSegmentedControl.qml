pragma ComponentBehavior: Bound
import QtQuick

// A choice among a few values as segments on a recessed bed, 31 tall, as wide as its segments.
//   options: list of { value, label }; selection: the selected value (compared with ===)
//   signal selected(var value): a segment was clicked (also the selected one); the control never
//   changes `selection` itself
Item {
    id: control
    property var options: []
    property var selection
    signal selected(var value)

    implicitWidth: segments.implicitWidth + 5
    implicitHeight: segments.implicitHeight + 5
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        radius: 8.5
        color: StudioColors.well
        border.width: 1
        border.color: StudioColors.white(0.08)
    }
    Row {
        id: segments
        x: 2.5
        y: 2.5
        spacing: 2
        Repeater {
            model: control.options
            MacSegmentItemButton {
                required property var modelData
                label: modelData.label
                active: modelData.value === control.selection
                onClicked: control.selected(modelData.value)
            }
        }
    }
}
