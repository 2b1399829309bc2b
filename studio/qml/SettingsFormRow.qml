import QtQuick
import Nimbrel.Kit

// A row of the settings groups: its title (13 medium, white 0.94) and an optional secondary line
// (11, white 0.48) on the leading side, its control on the trailing side.
//   title; subtitle ("" for none); control: the trailing item (`control: MacGlassSwitch { }`)
// A title that does not fit beside the control wraps onto a second line.
MacFormRow {
    id: row
    property string title
    property string subtitle
    property Item control

    onControlChanged: if (control) control.parent = controlSlot

    Item {
        width: row.availableWidth
        implicitHeight: Math.max(labels.implicitHeight, controlSlot.height)

        Column {
            id: labels
            width: Math.max(0, parent.width - controlSlot.width - 16)
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: row.title
                font.family: StudioColors.fontFamily
                font.pixelSize: 13
                font.weight: Font.Medium
                color: StudioColors.white(0.94)
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                visible: row.subtitle.length > 0
                width: parent.width
                text: row.subtitle
                font.family: StudioColors.fontFamily
                font.pixelSize: 11
                color: StudioColors.textMuted
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
        }
        Item {
            id: controlSlot
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: row.control ? row.control.width : 0
            height: row.control ? row.control.height : 0
        }
    }
}
