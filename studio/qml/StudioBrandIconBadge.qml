pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbrel.Kit

// The application's icon on a rounded square, or a blue gradient when there is no icon.
//   size: width and height; cornerRadius; hasIcon: the program has an icon to show
Item {
    id: badge
    property real size: 19
    property real cornerRadius: 4.6
    property bool hasIcon: false
    width: size
    height: size

    RectangularGlow {
        x: 0
        y: 1
        width: badge.size
        height: badge.size
        glowRadius: 3
        spread: 0
        cornerRadius: badge.cornerRadius + glowRadius
        color: StudioColors.black(0.28)
    }
    Rectangle {
        anchors.fill: parent
        radius: badge.cornerRadius
        visible: !icon.visible
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0.14, 0.3, 0.56, 1) }
            GradientStop { position: 1; color: Qt.rgba(0.08, 0.14, 0.3, 1) }
        }
    }
    Image {
        id: icon
        anchors.fill: parent
        visible: badge.hasIcon && status === Image.Ready
        source: badge.hasIcon ? "image://symbol/appicon" : ""
        asynchronous: true
        fillMode: Image.PreserveAspectCrop
        smooth: true
        mipmap: true
        layer.enabled: visible
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: icon.width
                height: icon.height
                radius: badge.cornerRadius
            }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: badge.cornerRadius
        color: "transparent"
        border.width: 0.75
        border.color: StudioColors.white(0.16)
    }
}
