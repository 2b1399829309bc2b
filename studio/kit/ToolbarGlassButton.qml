import QtQuick

// A toolbar action button: optional symbol (8.5 bold, 0.84) and title (12 medium) on the toolbar style.
//   title: text ("" for a symbol-only button); systemIcon: symbol name or ""
//   accessibleName: the spoken name (defaults to the title)
//   signal clicked(): the button's action
Item {
    id: button
    property string title
    property string systemIcon
    property string accessibleName: title
    signal clicked

    implicitWidth: style.implicitWidth
    implicitHeight: style.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: button.clicked()

    StudioToolbarButtonStyle {
        id: style
        anchors.fill: parent
        isHovered: area.containsMouse
        isPressed: area.pressed
        Row {
            height: parent.height
            spacing: 5
            StudioSymbol {
                visible: button.systemIcon.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: button.systemIcon
                size: 9
                color: StudioColors.withOpacity(style.labelColor, style.labelColor.a * 0.84)
            }
            Text {
                visible: button.title.length > 0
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
        onClicked: button.clicked()
    }
}
