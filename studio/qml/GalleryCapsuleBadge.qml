import QtQuick
import Nimbrel.Kit

// A one-line capsule label of the gallery cards (scene count, LIVE, applied, partly overridden).
//   text; textColor; fontSize; fontWeight; fill; stroke; strokeWidth; padX, padY: its insets
//   dotColor: a 5.5-point dot before the text, transparent for none
Rectangle {
    id: badge
    property alias text: label.text
    property color textColor: "white"
    property real fontSize: 10
    property int fontWeight: Font.DemiBold
    property color fill: "transparent"
    property color stroke: "transparent"
    property real strokeWidth: 1
    property real padX: 7.5
    property real padY: 2.5
    property color dotColor: "transparent"

    implicitWidth: content.implicitWidth + padX * 2
    implicitHeight: content.implicitHeight + padY * 2
    radius: height / 2
    color: fill
    border.color: stroke
    border.width: strokeWidth

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 4
        Rectangle {
            visible: badge.dotColor.a > 0
            anchors.verticalCenter: parent.verticalCenter
            width: 5.5
            height: 5.5
            radius: 2.75
            color: badge.dotColor
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            font.family: StudioColors.fontFamily
            font.pixelSize: Math.round(badge.fontSize)
            font.weight: badge.fontWeight
            color: badge.textColor
            maximumLineCount: 1
        }
    }
}
