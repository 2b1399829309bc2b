import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbrel.Kit

// The blurred, tinted backdrop of the active theme behind the whole window.
//   cartridge: theme map (empty for none); thumbnailSource: its thumbnail's image address;
//   presetIdx: the colour preset whose glow tints it
Item {
    id: canvas
    property var cartridge: ({})
    property string thumbnailSource
    property int presetIdx: 0

    readonly property var preset: cartridge.presets && cartridge.presets.length > 0
                                  ? cartridge.presets[Math.min(Math.max(presetIdx, 0), cartridge.presets.length - 1)] : null
    readonly property color glow: preset ? Qt.rgba(preset.glowRGB[0], preset.glowRGB[1], preset.glowRGB[2], 1)
                                         : StudioColors.accentBlue

    Rectangle {
        anchors.fill: parent
        color: StudioColors.windowBackground
    }
    Image {
        id: thumbnail
        anchors.fill: parent
        visible: false
        source: canvas.thumbnailSource
        asynchronous: true
        fillMode: Image.PreserveAspectCrop
        sourceSize: Qt.size(160, 100)
    }
    FastBlur {
        anchors.fill: parent
        source: thumbnail
        radius: 64
        visible: thumbnail.status === Image.Ready
        opacity: 0.55
    }
    RadialGradient {
        anchors.fill: parent
        horizontalOffset: -parent.width * 0.25
        verticalOffset: -parent.height * 0.3
        horizontalRadius: parent.width * 0.9
        verticalRadius: parent.height * 0.9
        gradient: Gradient {
            GradientStop { position: 0; color: StudioColors.withOpacity(canvas.glow, 0.16) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0.043, 0.059, 0.098, 0.55) }
            GradientStop { position: 1; color: Qt.rgba(0.043, 0.059, 0.098, 0.82) }
        }
    }
}
