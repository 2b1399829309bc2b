import QtQuick

// A standard row of a glass group: its children side by side, vertically centred, 16 apart; full
// width, at least 46 tall, white 0.02 while hovered.
//   verticalPadding (10), horizontalPadding (16)
//   availableWidth: the width inside the padding, for children that share it (a title that takes
//   the rest: width: row.availableWidth - control.width - 16)
Item {
    id: row
    property real verticalPadding: 10
    property real horizontalPadding: 16
    default property alias content: contentRow.data
    readonly property bool isHovered: hover.hovered
    readonly property real availableWidth: width - 2 * horizontalPadding

    width: parent ? parent.width : implicitWidth
    implicitWidth: contentRow.implicitWidth + 2 * horizontalPadding
    implicitHeight: Math.max(46, contentRow.implicitHeight + 2 * verticalPadding)

    Rectangle {
        anchors.fill: parent
        color: row.isHovered ? StudioColors.white(0.02) : "transparent"
    }
    HoverHandler {
        id: hover
    }
    Row {
        id: contentRow
        x: row.horizontalPadding
        anchors.verticalCenter: parent.verticalCenter
        spacing: 16
    }
}
