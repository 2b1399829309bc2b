import QtQuick

// One of the studio's own SVG symbols (kit/symbols/<name>.svg), drawn crisp at any scale.
//   name: symbol name ("play.fill", "xmark", "minus", "plus", "tray.and.arrow.down.fill", "pencil",
//         "chevron.down", "pause.fill", "backward.fill", "forward.fill", "checkmark")
//   color: the symbol's colour (its alpha is the symbol's opacity)
//   size: the font size it stands for; the symbol's square is a quarter larger, as a glyph's
//   em box is, so a symbol sits as large as the text beside it
Image {
    id: symbol
    property string name
    property color color: "white"
    property real size: 12

    readonly property string rgb: Qt.rgba(color.r, color.g, color.b, 1).toString()
    readonly property real side: Math.round(size * 1.25 * 2) / 2
    width: side
    height: side
    opacity: color.a
    fillMode: Image.PreserveAspectFit
    smooth: true
    source: name.length > 0 ? "image://symbol/" + name + "/" + rgb.substring(1) : ""
    sourceSize.width: Math.ceil(side * Screen.devicePixelRatio)
    sourceSize.height: Math.ceil(side * Screen.devicePixelRatio)
}
