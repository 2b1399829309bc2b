import QtQuick
import Nimbrel.Kit

// The bar under the playlist that imports music: a click opens the file picker, and files dragged
// onto it are handed over in one list, in their order, whatever their types.
//   promptText; signal pickFiles(), signal dropURLs(var urls)
// Files dropped on the bar never reach the window's own drop target (acceptsFileDrops).
Item {
    id: bar
    property string promptText
    signal pickFiles
    signal dropURLs(var urls)

    readonly property bool acceptsFileDrops: true
    readonly property bool isHovered: area.containsMouse
    property bool isDropTargeted: false

    implicitHeight: label.implicitHeight + 16
    Accessible.role: Accessible.Button
    Accessible.name: promptText
    Accessible.onPressAction: bar.pickFiles()

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: bar.isDropTargeted ? StudioColors.withOpacity(StudioColors.accentBlue, 0.16)
             : bar.isHovered ? StudioColors.white(0.06) : StudioColors.white(0.03)
    }
    // The dashed inner border: 4 on, 3 off, square ends, mitred corners.
    Canvas {
        id: border
        anchors.fill: parent
        readonly property color stroke: bar.isDropTargeted ? StudioColors.withOpacity(StudioColors.accentBlue, 0.65)
                                                           : StudioColors.white(0.12)
        onStrokeChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.strokeStyle = stroke
            ctx.lineWidth = 1
            ctx.lineCap = "butt"
            ctx.lineJoin = "miter"
            ctx.miterLimit = 10
            ctx.setLineDash([4, 3])
            ctx.beginPath()
            ctx.roundedRect(0.5, 0.5, width - 1, height - 1, 7.5, 7.5)
            ctx.stroke()
        }
    }
    Row {
        id: label
        x: 11
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 22
        spacing: 8
        StudioSymbol {
            anchors.verticalCenter: parent.verticalCenter
            name: "waveform.badge.plus"
            size: 12.5
            color: bar.isDropTargeted ? StudioColors.accentBlue : StudioColors.white(0.75)
        }
        MixerText {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 24
            text: bar.promptText
            size: 11.5
            weight: Font.Medium
            alpha: bar.isDropTargeted ? 1 : 0.74
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: bar.pickFiles()
    }
    DropArea {
        anchors.fill: parent
        keys: ["text/uri-list"]
        onEntered: drag => bar.isDropTargeted = drag.hasUrls
        onExited: bar.isDropTargeted = false
        onDropped: drop => {
            bar.isDropTargeted = false
            const files = []
            for (const url of drop.urls) {
                if (String(url).startsWith("file:"))
                    files.push(url)
            }
            drop.accept()
            if (files.length > 0)
                bar.dropURLs(files)
        }
    }
}
