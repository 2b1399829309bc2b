import QtQuick

// Two secondary controls side by side on a darker band, each centred in its half, with a top line.
//   left, right: the two items (declare them as `left: MacGlassSlider { }` etc.)
Item {
    id: grid
    property Item left
    property Item right

    width: parent ? parent.width : implicitWidth
    implicitWidth: 400
    implicitHeight: Math.max(left ? left.implicitHeight : 0, right ? right.implicitHeight : 0) + 22

    readonly property real halfWidth: Math.max((width - 48 - 18) / 2, 0)

    onLeftChanged: place(left, 0)
    onRightChanged: place(right, 1)
    onHalfWidthChanged: {
        place(left, 0)
        place(right, 1)
    }
    function place(item, column) {
        if (!item)
            return
        item.parent = grid
        item.x = Qt.binding(() => 32 + column * (grid.halfWidth + 18) + (grid.halfWidth - item.width) / 2)
        item.y = Qt.binding(() => 10 + (grid.height - 22 - item.height) / 2)
    }

    Rectangle {
        anchors.fill: parent
        color: StudioColors.black(0.2)
        z: -1
    }
    Rectangle {
        width: parent.width
        height: 1
        color: StudioColors.white(0.05)
        z: -1
    }
}
