import QtQuick

// The look of one toolbar tab: its title in 12.5 semibold (active) or medium, 15 of padding each side,
// 28 tall, as wide as the title.
//   text: the title; active: the tab shown; isHovered, isPressed: the owner's pointer state
Item {
    id: style
    property string text
    property bool active: false
    property bool isHovered: false
    property bool isPressed: false

    implicitWidth: title.implicitWidth + 30
    implicitHeight: 28

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: style.active ? StudioColors.white(style.isPressed ? 0.20 : 0.15)
             : StudioColors.white(style.isPressed ? 0.11 : style.isHovered ? 0.065 : 0)
    }
    Text {
        id: title
        anchors.centerIn: parent
        text: style.text
        font.family: StudioColors.fontFamily
        font.pixelSize: 12
        font.weight: style.active ? Font.DemiBold : Font.Medium
        color: style.active ? "white" : StudioColors.white(style.isHovered || style.isPressed ? 0.94 : 0.66)
        maximumLineCount: 1
    }
}
