import QtQuick
import Nimbrel.Kit

// One line of the mixer tab's text in the studio's font, white at opacity `alpha`.
//   size (points), weight, alpha; minimumScale: below 1 the text shrinks to that fraction of its
//   size before it is cut. Noto Sans draws its digits at one width, so numbers stay in place.
Text {
    property real size: 13
    property int weight: Font.Normal
    property real alpha: 1
    property real minimumScale: 1

    font.family: StudioColors.fontFamily
    font.pixelSize: size
    font.weight: weight
    color: StudioColors.white(alpha)
    maximumLineCount: 1
    elide: Text.ElideRight
    fontSizeMode: minimumScale < 1 ? Text.HorizontalFit : Text.FixedSize
    minimumPixelSize: Math.floor(size * minimumScale)
    verticalAlignment: Text.AlignVCenter
}
