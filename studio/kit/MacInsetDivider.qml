import QtQuick

// The hairline between rows of a glass group: white 0.075, 1 tall, indented 16 on the leading side.
Item {
    width: parent ? parent.width : 0
    height: 1
    Rectangle {
        x: 16
        width: parent.width - 16
        height: 1
        color: StudioColors.white(0.075)
    }
}
