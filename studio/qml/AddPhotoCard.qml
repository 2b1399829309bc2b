import QtQuick
import QtQuick.Shapes
import Nimbrel.Kit

// The last card of the scene row: picks a photo for the selected display.
//   texts; enabled (false without a selected display); signal clicked()
Item {
    id: card
    property var texts: ({})
    signal clicked

    readonly property bool isHovered: area.containsMouse
    implicitWidth: 168
    implicitHeight: 132
    width: implicitWidth
    height: implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: texts["monitor.addPhotoCardTitle"] || ""
    Accessible.onPressAction: card.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: StudioColors.white(card.isHovered ? 0.06 : 0.035)
    }
    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: StudioColors.white(card.isHovered ? 0.24 : 0.14)
            strokeWidth: 1
            strokeStyle: ShapePath.DashLine
            dashPattern: [5, 4]
            fillColor: "transparent"
            PathSvg {
                // A rounded rectangle of radius 10, half a point inside the edge.
                readonly property real w: card.width - 1
                readonly property real h: card.height - 1
                path: "M 10.5 0.5 H " + (w - 9.5) + " A 10 10 0 0 1 " + (w + 0.5) + " 10.5 V " + (h - 9.5)
                      + " A 10 10 0 0 1 " + (w - 9.5) + " " + (h + 0.5) + " H 10.5 A 10 10 0 0 1 0.5 " + (h - 9.5)
                      + " V 10.5 A 10 10 0 0 1 10.5 0.5 Z"
            }
        }
    }
    Column {
        anchors.centerIn: parent
        width: parent.width - 20
        spacing: 6
        StudioSymbol {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "photo.on.rectangle.angled"
            size: 20
            color: StudioColors.make(125, 205, 255)
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: card.texts["monitor.addPhotoCardTitle"] || ""
            font.family: StudioColors.fontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: StudioColors.white(0.92)
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: card.texts["monitor.addPhotoCardSubtitle"] || ""
            font.family: StudioColors.fontFamily
            font.pixelSize: 11
            color: StudioColors.white(0.46)
            wrapMode: Text.WordWrap
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: card.clicked()
    }
}
