import QtQuick
import Nimbrel.Kit

// One scene of the hero's switcher: a small picture and the scene's name.
//   title; thumbnailSource; isSelected; signal activated()
Item {
    id: button
    property string title
    property string thumbnailSource
    property bool isSelected: false
    signal activated

    readonly property bool isHovered: area.containsMouse
    implicitWidth: row.implicitWidth + 5 + 9
    implicitHeight: row.implicitHeight + 8
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.checked: isSelected
    Accessible.onPressAction: button.activated()

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: button.isSelected ? StudioColors.withOpacity(StudioColors.accentBlue, 0.28)
             : button.isHovered ? StudioColors.white(0.08) : "transparent"
        border.color: button.isSelected ? StudioColors.rgba(130, 205, 255, 0.62) : "transparent"
        border.width: 1
    }
    Row {
        id: row
        x: 5
        anchors.verticalCenter: parent.verticalCenter
        spacing: 7
        Rectangle {
            width: 32
            height: 20
            radius: 4
            color: StudioColors.make(16, 24, 40)
            clip: true
            Image {
                anchors.fill: parent
                source: button.thumbnailSource
                asynchronous: true
                fillMode: Image.PreserveAspectCrop
                visible: status === Image.Ready
            }
            Rectangle {
                anchors.fill: parent
                radius: 4
                color: "transparent"
                border.color: StudioColors.white(button.isSelected ? 0.36 : 0.14)
                border.width: 0.75
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.title
            font.family: StudioColors.fontFamily
            font.pixelSize: 12
            font.weight: button.isSelected ? Font.DemiBold : Font.Medium
            color: button.isSelected ? "white" : StudioColors.white(button.isHovered ? 0.88 : 0.68)
            maximumLineCount: 1
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.activated()
    }
}
