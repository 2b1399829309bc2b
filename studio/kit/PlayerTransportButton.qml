import QtQuick
import Qt5Compat.GraphicalEffects

// A round music transport button: 30 across in the accent when primary, 27 across otherwise.
//   systemIcon: symbol name ("play.fill", "pause.fill", "backward.fill", "forward.fill")
//   isPrimary: the accent look; accessibleName: spoken name; signal clicked(): the button's action
Item {
    id: button
    property string systemIcon
    property bool isPrimary: false
    property string accessibleName
    signal clicked

    readonly property real diameter: isPrimary ? 30 : 27
    readonly property bool isHovered: area.containsMouse
    implicitWidth: diameter
    implicitHeight: diameter
    width: diameter
    height: diameter
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: button.clicked()

    RectangularGlow {
        visible: button.isPrimary
        x: 0
        y: 2
        width: parent.width
        height: parent.height
        glowRadius: 4
        spread: 0
        cornerRadius: button.diameter / 2 + glowRadius
        color: StudioColors.withOpacity(StudioColors.accentBlue, 0.35)
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        gradient: Gradient {
            GradientStop {
                position: 0
                color: button.isPrimary ? StudioColors.rgba(64, 168, 255, 0.95) : StudioColors.white(button.isHovered ? 0.14 : 0.07)
            }
            GradientStop {
                position: 1
                color: button.isPrimary ? StudioColors.withOpacity(StudioColors.accentBlue, 0.9) : StudioColors.white(button.isHovered ? 0.14 : 0.07)
            }
        }
        border.width: 1
        border.color: button.isPrimary ? StudioColors.rgba(170, 220, 255, 0.55) : StudioColors.white(0.13)
    }
    StudioSymbol {
        anchors.centerIn: parent
        name: button.systemIcon
        size: button.isPrimary ? 11.5 : 10
        color: StudioColors.white(button.isPrimary ? 1.0 : 0.9)
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        containmentMask: QtObject {
            function contains(point: point): bool {
                return Math.hypot(point.x - button.width / 2, point.y - button.height / 2) <= button.width / 2
            }
        }
        onClicked: button.clicked()
    }
}
