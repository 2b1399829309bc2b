import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbrel.Kit

// One item of the hero's action dock: a leading symbol (or emoji) and a label on a rounded plate.
// A badge (isButton false) takes no clicks.
//   title; systemIcon; emoji (used when systemIcon is empty); iconColor; iconSize; textColor
//   fill; stroke; padX; spacing; glowColor: a shadow under the plate, transparent for none
//   isButton; signal activated()
Item {
    id: item
    property string title
    property string systemIcon
    property string emoji
    property color iconColor: "white"
    property real iconSize: 11
    property color textColor: "white"
    property color fill: StudioColors.accentBlue
    property color stroke: StudioColors.white(0.28)
    property real padX: 13
    property real spacing: 5.5
    property color glowColor: "transparent"
    property bool isButton: true
    signal activated

    implicitWidth: row.implicitWidth + padX * 2
    implicitHeight: row.implicitHeight + 13
    Accessible.role: isButton ? Accessible.Button : Accessible.StaticText
    Accessible.name: title
    Accessible.onPressAction: if (item.isButton) item.activated()

    RectangularGlow {
        visible: item.glowColor.a > 0
        x: 0
        y: 3
        width: item.width
        height: item.height
        glowRadius: 5
        cornerRadius: 8 + glowRadius
        color: item.glowColor
    }
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: item.fill
        border.color: item.stroke
        border.width: 1
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: item.spacing
        StudioSymbol {
            visible: item.systemIcon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: item.systemIcon
            size: item.iconSize
            color: item.iconColor
        }
        Text {
            visible: item.systemIcon.length === 0 && item.emoji.length > 0
            anchors.verticalCenter: parent.verticalCenter
            // Laid out only while the button is shown: the system font lacks most emoji, and the
            // search through its fallback fonts for one is slow.
            text: item.visible ? item.emoji : ""
            font.pixelSize: 12
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: item.title
            font.family: StudioColors.fontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: item.textColor
            maximumLineCount: 1
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: item.isButton
        cursorShape: item.isButton ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: item.activated()
    }
}
