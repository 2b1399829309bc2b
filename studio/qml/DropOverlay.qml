import QtQuick
import QtQuick.Shapes
import Nimbrel.Kit

// What a drag of files over the window shows: a dashed frame, and on the browse and mixer tabs a
// filled frame with the tray symbol and the drop prompt. Never takes the pointer.
//   faint: only the faint frame (the system tab); prompt: the drop text
Item {
    id: overlay
    property bool faint: false
    property string prompt

    readonly property real inset: faint ? 8 : 12
    enabled: false

    Rectangle {
        visible: !overlay.faint
        anchors.fill: parent
        anchors.margins: overlay.inset
        radius: 14
        color: StudioColors.rgba(8, 14, 26, 0.84)
    }
    Shape {
        id: frame
        anchors.fill: parent
        anchors.margins: overlay.inset
        // Multisampled for smooth dashes, only while shown.
        layer.enabled: overlay.visible
        layer.samples: 4
        readonly property real w: width - 2
        readonly property real h: height - 2
        ShapePath {
            strokeColor: StudioColors.withOpacity(StudioColors.accentBlue, overlay.faint ? 0.65 : 1)
            strokeWidth: 2
            fillColor: "transparent"
            strokeStyle: ShapePath.DashLine
            dashPattern: [4, 2.5] // 8 on, 5 off, in line widths
            miterLimit: 10
            PathSvg {
                // A rounded rectangle of radius 14 inset by half the line width.
                readonly property real r: 13
                path: "M " + (1 + r) + " 1 H " + (1 + frame.w - r)
                      + " A " + r + " " + r + " 0 0 1 " + (1 + frame.w) + " " + (1 + r)
                      + " V " + (1 + frame.h - r)
                      + " A " + r + " " + r + " 0 0 1 " + (1 + frame.w - r) + " " + (1 + frame.h)
                      + " H " + (1 + r)
                      + " A " + r + " " + r + " 0 0 1 1 " + (1 + frame.h - r)
                      + " V " + (1 + r)
                      + " A " + r + " " + r + " 0 0 1 " + (1 + r) + " 1 Z"
            }
        }
    }
    Column {
        visible: !overlay.faint
        anchors.centerIn: parent
        spacing: 8
        StudioSymbol {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "tray.and.arrow.down.fill"
            size: 30
            color: StudioColors.accentBlue
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, overlay.width - 2 * overlay.inset - 48)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: overlay.prompt
            font.family: StudioColors.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: "white"
        }
    }
}
