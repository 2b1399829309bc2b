pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbrel.Kit
import Nimbrel.Model

// The blurred, tinted backdrop of the active theme behind the whole window: its thumbnail faded and
// blurred, three wide glows in its colour preset and a dark vertical shade. Theme and preset changes
// cross-fade over 0.35 s. Drawn once into a layer, so a frame of the window costs one picture; the
// window's first frame draws it straight (the same picture, without a window-sized layer to fill).
//   cartridge: the theme (no id for none); thumbnailSource: its thumbnail's image address;
//   presetIdx: the colour preset whose glow and accent tint it
Item {
    id: canvas
    objectName: "ambientGlassCanvas"
    property studioTheme cartridge
    property string thumbnailSource
    property int presetIdx: 0

    readonly property var preset: cartridge.presets.length > 0
                                  ? cartridge.presets[Math.min(Math.max(presetIdx, 0), cartridge.presets.length - 1)] : null
    readonly property color glowColor: preset ? Qt.rgba(preset.glowRGB[0], preset.glowRGB[1], preset.glowRGB[2], 1)
                                              : Qt.rgba(0.22, 0.74, 0.97, 1)
    readonly property color accentColor: preset ? Qt.rgba(preset.accentRGB[0], preset.accentRGB[1], preset.accentRGB[2], 1)
                                                : Qt.rgba(0.16, 0.52, 0.88, 1)
    // The colours the layers show, following glowColor and accentColor with the cross-fade.
    property color shownGlow: glowColor
    property color shownAccent: accentColor
    Behavior on shownGlow { ColorAnimation { duration: 350; easing.type: Easing.InOutQuad } }
    Behavior on shownAccent { ColorAnimation { duration: 350; easing.type: Easing.InOutQuad } }

    readonly property real longerSide: Math.max(width, height)

    layer.enabled: StudioKitWarmUp.layersAllowed

    Rectangle {
        anchors.fill: parent
        color: StudioColors.make(11, 15, 26)
    }
    // Two blurred pictures, so that a new theme's fades in over the last one's.
    BlurredThumbnail { id: firstPicture; other: secondPicture }
    BlurredThumbnail { id: secondPicture; other: firstPicture }
    property bool nextIsFirst: true
    function showThumbnail() {
        if (thumbnailSource === "" || firstPicture.picture === thumbnailSource
                || secondPicture.picture === thumbnailSource) {
            return
        }
        (nextIsFirst ? firstPicture : secondPicture).picture = thumbnailSource
        nextIsFirst = !nextIsFirst
    }
    onThumbnailSourceChanged: showThumbnail()
    Component.onCompleted: showThumbnail()

    RadialGradient {
        id: upperGlow
        anchors.fill: parent
        horizontalOffset: (0.82 - 0.5) * width
        verticalOffset: (0.26 - 0.5) * height
        horizontalRadius: 0.62 * canvas.longerSide
        verticalRadius: horizontalRadius
        readonly property real start: Math.min(1, 20 / Math.max(horizontalRadius, 1))
        gradient: Gradient {
            GradientStop { position: 0; color: StudioColors.withOpacity(canvas.shownGlow, 0.24) }
            GradientStop { position: upperGlow.start; color: StudioColors.withOpacity(canvas.shownGlow, 0.24) }
            GradientStop { position: (upperGlow.start + 1) / 2; color: StudioColors.withOpacity(canvas.shownGlow, 0.08) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    RadialGradient {
        id: lowerAccent
        anchors.fill: parent
        horizontalOffset: (0.18 - 0.5) * width
        verticalOffset: (0.85 - 0.5) * height
        horizontalRadius: 0.52 * canvas.longerSide
        verticalRadius: horizontalRadius
        readonly property real start: Math.min(1, 20 / Math.max(horizontalRadius, 1))
        gradient: Gradient {
            GradientStop { position: 0; color: StudioColors.withOpacity(canvas.shownAccent, 0.1) }
            GradientStop { position: lowerAccent.start; color: StudioColors.withOpacity(canvas.shownAccent, 0.1) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: StudioColors.rgba(10, 14, 24, 0.8) }
            GradientStop { position: 0.18; color: StudioColors.rgba(12, 16, 26, 0.66) }
            GradientStop { position: 0.55; color: StudioColors.rgba(11, 15, 25, 0.68) }
            GradientStop { position: 1; color: StudioColors.rgba(9, 13, 22, 0.78) }
        }
    }
    RadialGradient {
        id: sideGlow
        anchors.fill: parent
        horizontalOffset: (0.88 - 0.5) * width
        verticalOffset: (0.32 - 0.5) * height
        horizontalRadius: 0.48 * canvas.longerSide
        verticalRadius: horizontalRadius
        readonly property real start: Math.min(1, 10 / Math.max(horizontalRadius, 1))
        gradient: Gradient {
            GradientStop { position: 0; color: StudioColors.withOpacity(canvas.shownGlow, 0.15) }
            GradientStop { position: sideGlow.start; color: StudioColors.withOpacity(canvas.shownGlow, 0.15) }
            GradientStop { position: (sideGlow.start + 1) / 2; color: StudioColors.withOpacity(canvas.shownGlow, 0.05) }
            GradientStop { position: 1; color: "transparent" }
        }
    }

    // The thumbnail overhanging every edge, more saturated, blurred and faded. It shows while it is
    // the canvas's picture, and stays while the picture that replaces it is still loading.
    component BlurredThumbnail: Item {
        id: blurred
        property string picture
        property BlurredThumbnail other
        readonly property bool ready: thumbnail.status === Image.Ready
        readonly property bool current: ready && picture === canvas.thumbnailSource
        readonly property bool loading: thumbnail.status === Image.Loading && picture === canvas.thumbnailSource
        anchors.fill: parent
        clip: true
        opacity: current || (ready && other && other.loading) ? 0.34 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
        Image {
            id: thumbnail
            anchors.centerIn: parent
            width: parent.width * 1.12
            height: parent.height * 1.12
            visible: false
            source: blurred.picture
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            sourceSize.width: 256
            sourceSize.height: 160
        }
        HueSaturation {
            id: saturated
            anchors.fill: thumbnail
            source: thumbnail
            saturation: 0.35
            visible: false
        }
        FastBlur {
            anchors.fill: thumbnail
            source: saturated
            radius: 54
            transparentBorder: true
        }
    }
}
