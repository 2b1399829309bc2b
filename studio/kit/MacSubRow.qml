import QtQuick

// An indented secondary row on a darker band (black 0.2): children side by side, 12 apart,
// padded 32 leading, 16 trailing, topPadding on top and 11 below.
//   showTopBorder: a white 0.05 line over the row's top edge; topPadding: space above the content
Item {
    id: row
    property bool showTopBorder: false
    property real topPadding: 0
    default property alias content: contentRow.data
    readonly property real availableWidth: width - 48

    width: parent ? parent.width : implicitWidth
    implicitWidth: contentRow.implicitWidth + 48
    implicitHeight: contentRow.implicitHeight + topPadding + 11

    Rectangle {
        anchors.fill: parent
        color: StudioColors.black(0.2)
    }
    Rectangle {
        visible: row.showTopBorder
        width: parent.width
        height: 1
        color: StudioColors.white(0.05)
    }
    Row {
        id: contentRow
        x: 32
        y: row.topPadding
        spacing: 12
    }
}
