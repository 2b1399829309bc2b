import QtQuick
import Nimbrel.Kit

// A tab whose views are not built yet: one glass group titled with the tab's name.
//   title: the tab's title; subtitle: a line inside the group (may be empty)
Column {
    id: placeholder
    property string title
    property string subtitle
    width: parent ? parent.width : 600
    spacing: 22

    MacGlassGroup {
        width: parent.width
        label: placeholder.title
        MacFormRow {
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, placeholder.width - 32)
                text: placeholder.subtitle
                font.family: StudioColors.fontFamily
                font.pixelSize: 12
                color: StudioColors.textMuted
                elide: Text.ElideRight
            }
        }
    }
}
