import QtQuick

// Two secondary controls side by side on a darker band, each centred in its half, with a top line.
//   leftContent, rightContent: the two items (`leftContent: MacGlassSlider { }`)
Item {
    id: grid
    property Item leftContent
    property Item rightContent

    width: parent ? parent.width : implicitWidth
    implicitWidth: 400
    implicitHeight: Math.max(leftContent ? leftContent.implicitHeight : 0, rightContent ? rightContent.implicitHeight : 0) + 22

    readonly property real halfWidth: Math.max((width - 48 - 18) / 2, 0)

    onLeftContentChanged: place(leftContent, 0)
    onRightContentChanged: place(rightContent, 1)
    onHalfWidthChanged: {
        place(leftContent, 0)
        place(rightContent, 1)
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
