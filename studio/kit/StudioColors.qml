pragma Singleton
import QtQuick

// The studio's colour tokens and the text font. sRGB; white(o) is pure white at opacity o.
QtObject {
    readonly property color glassTop: Qt.rgba(28 / 255, 35 / 255, 52 / 255, 0.56)
    readonly property color glassBottom: Qt.rgba(18 / 255, 23 / 255, 36 / 255, 0.64)
    readonly property color well: Qt.rgba(6 / 255, 9 / 255, 15 / 255, 0.52)
    readonly property color hairline: white(0.10)
    readonly property color strokeStrong: white(0.20)
    readonly property color textPrimary: make(248, 250, 252)
    readonly property color textMuted: white(0.48)
    readonly property color accentBlue: make(10, 132, 255)
    readonly property color accentGold: make(255, 229, 143)
    readonly property color accentMint: make(110, 231, 183)

    // The window's own background behind everything.
    readonly property color windowBackground: Qt.rgba(0.043, 0.059, 0.098, 1)

    // Noto covers every script of the ten languages; the studio's view binds the family of its
    // language here (the language's own CJK face in Japanese, Korean and Chinese, for their glyph forms).
    property string fontFamily: "Noto Sans"

    function white(opacity) {
        return Qt.rgba(1, 1, 1, opacity)
    }
    function black(opacity) {
        return Qt.rgba(0, 0, 0, opacity)
    }
    // An opaque colour from components over 255.
    function make(red, green, blue) {
        return Qt.rgba(red / 255, green / 255, blue / 255, 1)
    }
    // A colour from components over 255 at an opacity.
    function rgba(red, green, blue, opacity) {
        return Qt.rgba(red / 255, green / 255, blue / 255, opacity)
    }
    function withOpacity(colour, opacity) {
        return Qt.rgba(colour.r, colour.g, colour.b, opacity)
    }
}
