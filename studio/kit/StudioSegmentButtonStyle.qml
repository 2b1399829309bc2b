import QtQuick
import Qt5Compat.GraphicalEffects

// The look of one segment of a segmented control: its label in 12 semibold (active) or medium,
// 11 of padding each side, 26 tall, as wide as the label.
//   text: the label; active: the selected segment; isHovered, isPressed: the owner's pointer state
Item {
    id: style
    property string text
    property bool active: false
    property bool isHovered: false
    property bool isPressed: false

    implicitWidth: label.implicitWidth + 22
    implicitHeight: 26

    RectangularGlow {
        visible: style.active
        x: 0
        y: 1
        width: parent.width
        height: parent.height
        glowRadius: 2
        spread: 0
        cornerRadius: 6.5 + glowRadius
        color: StudioColors.black(0.28)
    }
    Rectangle {
        anchors.fill: parent
        radius: 6.5
        visible: style.active || style.isHovered || style.isPressed
        gradient: Gradient {
            GradientStop {
                position: 0
                color: style.active ? StudioColors.white(style.isPressed ? 0.26 : 0.22) : StudioColors.white(style.isPressed ? 0.10 : 0.06)
            }
            GradientStop {
                position: 1
                color: style.active ? StudioColors.white(style.isPressed ? 0.17 : 0.13) : StudioColors.white(style.isPressed ? 0.10 : 0.06)
            }
        }
        border.width: style.active ? 0.5 : 0
        border.color: StudioColors.white(0.22)
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: style.text
        font.family: StudioColors.fontFamily
        font.pixelSize: 12
        font.weight: style.active ? Font.DemiBold : Font.Medium
        color: style.active || style.isHovered || style.isPressed ? "white" : StudioColors.white(0.70)
        maximumLineCount: 1
    }
}
