pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects

// A glass panel of rows with an optional title above it (15.5 bold).
//   label: title text; "" draws no title and no gap
//   children declared inside are the group's rows, stacked without gaps (use MacInsetDivider between)
//   clipsRows: rows are clipped to the rounded panel through a masked layer; a group whose rows
//   round their own corners (a live scene, which would re-render that layer) turns it off
// Fills the width it is given; as tall as its rows.
Item {
    id: group
    property string label
    property bool clipsRows: true
    default property alias rows: rowsColumn.data

    implicitWidth: 320
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: 9

        Text {
            visible: group.label.length > 0
            x: 4
            width: parent.width - 8
            text: group.label
            font.family: StudioColors.fontFamily
            font.pixelSize: 15
            font.weight: Font.Bold
            font.letterSpacing: -0.2
            color: StudioColors.textPrimary
            elide: Text.ElideRight
        }
        Item {
            width: parent.width
            height: rowsColumn.implicitHeight

            RectangularGlow {
                x: 0
                y: 6
                width: parent.width
                height: parent.height
                glowRadius: 14
                spread: 0
                cornerRadius: 12 + glowRadius
                color: StudioColors.black(0.24)
            }
            Rectangle {
                id: panel
                anchors.fill: parent
                radius: 12
                gradient: Gradient {
                    orientation: Gradient.Vertical
                    GradientStop { position: 0; color: StudioColors.glassTop }
                    GradientStop { position: 1; color: StudioColors.glassBottom }
                }
            }
            // Rows are clipped to the panel's rounded corners.
            Item {
                id: clipped
                anchors.fill: parent
                layer.enabled: group.clipsRows && StudioKitWarmUp.layersAllowed
                layer.effect: OpacityMask {
                    maskSource: Rectangle {
                        width: clipped.width
                        height: clipped.height
                        radius: 12
                    }
                }
                Column {
                    id: rowsColumn
                    width: parent.width
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: "transparent"
                border.width: 1
                border.color: StudioColors.hairline
            }
        }
    }
}
