import QtQuick

// The look of a toolbar action button around its label (the label goes inside as the child).
//   isHovered, isPressed: the owner's pointer state; pressed wins over hovered
// 28 tall, 11 of padding each side, as wide as the label; the label's colour is labelColor.
Item {
    id: style
    property bool isHovered: false
    property bool isPressed: false
    default property alias label: labelSlot.data
    readonly property color labelColor: isHovered || isPressed ? "white" : StudioColors.white(0.86)

    implicitWidth: labelSlot.childrenRect.width + 22
    implicitHeight: 28

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: StudioColors.white(style.isPressed ? 0.15 : style.isHovered ? 0.10 : 0.055)
        border.width: 1
        border.color: StudioColors.white(style.isHovered || style.isPressed ? 0.18 : 0.10)
    }
    Item {
        id: labelSlot
        x: 11
        width: childrenRect.width
        height: parent.height
    }
}
