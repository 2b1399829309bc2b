import QtQuick

// A row of chips that scrolls sideways when it overflows; no scroll bar. Children are the chips,
// 6 apart (spacing), vertically centred. Give it a width; its height follows the chips.
Flickable {
    id: row
    default property alias chips: chipRow.data
    property alias spacing: chipRow.spacing

    implicitHeight: chipRow.implicitHeight
    height: implicitHeight
    contentWidth: chipRow.implicitWidth
    contentHeight: height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    interactive: contentWidth > width

    Row {
        id: chipRow
        spacing: 6
    }
    // Only a sideways wheel turn scrolls the row; an upward or downward one goes on to the page.
    WheelHandler {
        orientation: Qt.Horizontal
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        enabled: row.interactive
        onWheel: event => {
            const delta = event.pixelDelta.x !== 0 ? event.pixelDelta.x : event.angleDelta.x
            row.contentX = Math.max(0, Math.min(row.contentWidth - row.width, row.contentX - delta))
        }
    }
}
