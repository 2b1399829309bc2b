import QtQuick
import Nimbrel.Kit

// One tab of the toolbar's tab bar.
//   title: the tab's title; active: the tab shown; signal clicked(): selects the tab
Item {
    id: tab
    property string title
    property bool active: false
    signal clicked

    implicitWidth: style.implicitWidth
    implicitHeight: style.implicitHeight
    Accessible.role: Accessible.PageTab
    Accessible.name: title
    Accessible.selected: active
    Accessible.onPressAction: tab.clicked()

    StudioTabButtonStyle {
        id: style
        anchors.fill: parent
        text: tab.title
        active: tab.active
        isHovered: area.containsMouse
        isPressed: area.pressed
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: tab.clicked()
    }
}
