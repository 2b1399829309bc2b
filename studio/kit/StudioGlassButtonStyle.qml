import QtQuick

// The look of the general glass button around its label (the label goes inside as the child).
//   isGhost, isActive, isDisabled, isHovered, isPressed: active wins over ghost; pressed counts only
//   while not disabled, and wins over hovered
// 28 tall, 12 of padding each side, as wide as the label; the label's colour is labelColor.
Item {
    id: style
    property bool isGhost: false
    property bool isActive: false
    property bool isDisabled: false
    property bool isHovered: false
    property bool isPressed: false
    default property alias label: labelSlot.data

    readonly property bool pressed: isPressed && !isDisabled
    readonly property bool lit: isHovered || pressed
    readonly property bool ghost: isGhost && !isActive
    readonly property color labelColor: isActive || lit ? "white" : StudioColors.white(0.90)

    implicitWidth: labelSlot.childrenRect.width + 24
    implicitHeight: 28
    opacity: isDisabled ? 0.4 : 1

    Rectangle {
        anchors.fill: parent
        radius: 7.5
        gradient: Gradient {
            GradientStop {
                position: 0
                color: style.isActive ? StudioColors.withOpacity(StudioColors.accentBlue, style.pressed ? 0.42 : style.isHovered ? 0.34 : 0.26)
                     : style.ghost ? StudioColors.white(style.pressed ? 0.13 : style.isHovered ? 0.08 : 0)
                     : StudioColors.white(style.pressed ? 0.22 : style.isHovered ? 0.16 : 0.10)
            }
            GradientStop {
                position: 1
                color: style.isActive ? StudioColors.withOpacity(StudioColors.accentBlue, style.pressed ? 0.28 : style.isHovered ? 0.22 : 0.16)
                     : style.ghost ? StudioColors.white(style.pressed ? 0.13 : style.isHovered ? 0.08 : 0)
                     : StudioColors.white(style.pressed ? 0.14 : style.isHovered ? 0.09 : 0.05)
            }
        }
        border.width: 1
        border.color: style.isActive ? StudioColors.withOpacity(StudioColors.accentBlue, style.lit ? 0.85 : 0.65)
                    : style.ghost ? StudioColors.white(style.lit ? 0.24 : 0.10)
                    : StudioColors.white(style.lit ? 0.24 : 0.13)
    }
    Item {
        id: labelSlot
        x: 12
        width: childrenRect.width
        height: parent.height
    }
}
