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
    // A mouse wheel scrolls the row sideways.
    WheelHandler {
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: event => {
            const delta = event.angleDelta.x !== 0 ? event.angleDelta.x : event.angleDelta.y
            row.contentX = Math.max(0, Math.min(row.contentWidth - row.width, row.contentX - delta))
        }
    }
}
