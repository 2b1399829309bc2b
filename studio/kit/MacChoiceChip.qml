import QtQuick
import Qt5Compat.GraphicalEffects

// A selectable chip, 26 tall, as wide as its title (12, semibold when selected).
//   title: text; selected: drawn in the accent; signal clicked(): the chip's action
Item {
    id: chip
    property string title
    property bool selected: false
    signal clicked

    readonly property bool isHovered: area.containsMouse
    implicitWidth: label.implicitWidth + 22
    implicitHeight: 26
    width: implicitWidth
    height: implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.checked: selected
    Accessible.onPressAction: chip.clicked()

    RectangularGlow {
        visible: chip.selected
        x: 0
        y: 2
        width: parent.width
        height: parent.height
        glowRadius: 4
        spread: 0
        cornerRadius: height / 2 + glowRadius
        color: StudioColors.withOpacity(StudioColors.accentBlue, 0.2)
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        gradient: Gradient {
            GradientStop {
                position: 0
                color: chip.selected ? StudioColors.rgba(56, 160, 255, 0.38) : StudioColors.white(chip.isHovered ? 0.10 : 0.05)
            }
            GradientStop {
                position: 1
                color: chip.selected ? StudioColors.withOpacity(StudioColors.accentBlue, 0.24) : StudioColors.white(chip.isHovered ? 0.10 : 0.05)
            }
        }
        border.width: 1
        border.color: chip.selected ? StudioColors.rgba(130, 205, 255, 0.7) : StudioColors.white(0.12)
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: chip.title
        font.family: StudioColors.fontFamily
        font.pixelSize: 12
        font.weight: chip.selected ? Font.DemiBold : Font.Medium
        color: chip.selected || chip.isHovered ? "white" : StudioColors.white(0.78)
        maximumLineCount: 1
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        // The capsule is the hit area.
        containmentMask: QtObject {
            function contains(point: point): bool {
                const r = chip.height / 2
                const cx = Math.min(Math.max(point.x, r), chip.width - r)
                return Math.hypot(point.x - cx, point.y - r) <= r
            }
        }
        onClicked: chip.clicked()
    }
}
