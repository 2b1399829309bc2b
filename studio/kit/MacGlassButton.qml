import QtQuick

// The general glass button: optional symbol (10.5 semibold) and title (12 medium).
//   title: text; systemIcon: symbol name or ""
//   isGhost: transparent until hovered; isActive: blue accent look (wins over isGhost)
//   isDisabled: takes no clicks, drawn at 0.4, and keeps its last hover look
//   signal clicked(): the button's action
Item {
    id: button
    property string title
    property string systemIcon
    property bool isGhost: false
    property bool isActive: false
    property bool isDisabled: false
    property bool isHovered: false
    signal clicked

    implicitWidth: style.implicitWidth
    implicitHeight: style.implicitHeight
    enabled: !isDisabled
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: if (!isDisabled) button.clicked()

    StudioGlassButtonStyle {
        id: style
        anchors.fill: parent
        isGhost: button.isGhost
        isActive: button.isActive
        isDisabled: button.isDisabled
        isHovered: button.isHovered
        isPressed: area.pressed
        Row {
            height: parent.height
            spacing: 5
            StudioSymbol {
                visible: button.systemIcon.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: button.systemIcon
                size: 11
                color: style.labelColor
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.title
                font.family: StudioColors.fontFamily
                font.pixelSize: 12
                font.weight: Font.Medium
                color: style.labelColor
                maximumLineCount: 1
            }
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        // While disabled the area is off (the item is disabled), so the hover look keeps its last value.
        onContainsMouseChanged: if (!button.isDisabled) button.isHovered = containsMouse
        onClicked: button.clicked()
    }
}
