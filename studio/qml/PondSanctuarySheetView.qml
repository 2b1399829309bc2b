import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbrel.Kit

// The pond sheet's card. Sizes itself; the root view places it and reports its frame.
//   vm
Item {
    id: card
    property var vm
    implicitWidth: 560
    implicitHeight: 360

    RectangularGlow {
        anchors.fill: parent
        anchors.topMargin: 8
        anchors.bottomMargin: -8
        glowRadius: 24
        spread: 0
        cornerRadius: 16 + glowRadius
        color: StudioColors.black(0.45)
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        gradient: Gradient {
            GradientStop { position: 0; color: StudioColors.rgba(28, 35, 52, 0.96) }
            GradientStop { position: 1; color: StudioColors.rgba(18, 23, 36, 0.98) }
        }
        border.width: 1
        border.color: StudioColors.strokeStrong
    }
}
