import QtQuick

// One segment of a segmented control.
//   label: text; active: the selected segment; signal clicked(): the segment's action
Item {
    id: segment
    property string label
    property bool active: false
    signal clicked

    implicitWidth: style.implicitWidth
    implicitHeight: style.implicitHeight
    Accessible.role: Accessible.RadioButton
    Accessible.name: label
    Accessible.checked: active
    Accessible.onPressAction: segment.clicked()

    StudioSegmentButtonStyle {
        id: style
        anchors.fill: parent
        text: segment.label
        active: segment.active
        isHovered: area.containsMouse
        isPressed: area.pressed
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: segment.clicked()
    }
}
