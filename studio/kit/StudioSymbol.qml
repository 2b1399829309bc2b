import QtQuick

// One of the studio's own SVG symbols (kit/symbols/<name>.svg), drawn crisp at any scale.
//   name: symbol name ("play.fill", "xmark", "minus", "plus", "tray.and.arrow.down.fill",
//         "chevron.down", "pause.fill", "backward.fill", "forward.fill", "checkmark")
//   color: the symbol's colour (its alpha is the symbol's opacity)
//   size: the symbol's height in points (the font size it stands beside); width follows its shape
Image {
    id: symbol
    property string name
    property color color: "white"
    property real size: 12

    readonly property string rgb: Qt.rgba(color.r, color.g, color.b, 1).toString()
    width: size
    height: size
    opacity: color.a
    fillMode: Image.PreserveAspectFit
    smooth: true
    source: name.length > 0 ? "image://symbol/" + name + "/" + rgb.substring(1) : ""
    sourceSize: Qt.size(Math.ceil(size * Screen.devicePixelRatio), Math.ceil(size * Screen.devicePixelRatio))
}
