pragma ComponentBehavior: Bound
import QtQuick
import Nimbrel.Kit

// The window's own close, minimize and zoom buttons. Lit while the window is active or the pointer
// is over the group; the symbols show while the pointer is over the group.
//   texts: the view model's texts (for the spoken names)
//   signals closeClicked(), minimizeClicked(), zoomClicked()
Row {
    id: lights
    property var texts: ({})
    signal closeClicked
    signal minimizeClicked
    signal zoomClicked

    readonly property bool isGroupHovered: hover.hovered
    readonly property bool isWindowKey: Window.active
    readonly property bool lit: isWindowKey || isGroupHovered
    spacing: 8

    HoverHandler {
        id: hover
    }

    component Light: Item {
        id: light
        property color fill
        property color rim
        property string symbol
        property string name
        signal clicked
        width: 16
        height: 16
        Accessible.role: Accessible.Button
        Accessible.name: name
        Accessible.onPressAction: light.clicked()
        Rectangle {
            anchors.centerIn: parent
            width: 12
            height: 12
            radius: 6
            color: lights.lit ? light.fill : StudioColors.white(0.18)
            border.width: 0.5
            border.color: lights.lit ? light.rim : StudioColors.white(0.08)
        }
        StudioSymbol {
            visible: lights.isGroupHovered
            anchors.centerIn: parent
            name: light.symbol
            size: 6.5
            color: StudioColors.black(0.62)
        }
        MouseArea {
            anchors.fill: parent
            onClicked: light.clicked()
        }
    }

    Light {
        objectName: "closeLight"
        fill: StudioColors.make(255, 95, 86)
        rim: StudioColors.make(224, 68, 62)
        symbol: "xmark"
        name: lights.texts["menu.windowClose"] || ""
        onClicked: lights.closeClicked()
    }
    Light {
        objectName: "minimizeLight"
        fill: StudioColors.make(255, 189, 46)
        rim: StudioColors.make(222, 161, 35)
        symbol: "minus"
        name: lights.texts["menu.windowMinimize"] || ""
        onClicked: lights.minimizeClicked()
    }
    Light {
        objectName: "zoomLight"
        fill: StudioColors.make(39, 201, 63)
        rim: StudioColors.make(26, 171, 41)
        symbol: "plus"
        name: lights.texts["menu.windowZoom"] || ""
        onClicked: lights.zoomClicked()
    }
}
