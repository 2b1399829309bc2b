import QtQuick
import Nimbrel.Kit

// A small filled push button tinted red, for a confirmed destructive action.
//   title; signal clicked()
Rectangle {
    id: button
    property string title
    signal clicked

    implicitWidth: label.implicitWidth + 20
    implicitHeight: 22
    radius: 6
    color: area.pressed ? StudioColors.make(200, 40, 32) : area.containsMouse ? StudioColors.make(255, 80, 70)
                                                          : StudioColors.make(255, 59, 48)
    border.width: 1
    border.color: StudioColors.white(0.18)
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: button.clicked()

    Text {
        id: label
        anchors.centerIn: parent
        text: button.title
        font.family: StudioColors.fontFamily
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: "white"
        maximumLineCount: 1
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
}
