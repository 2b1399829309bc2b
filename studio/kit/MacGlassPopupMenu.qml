pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Qt5Compat.GraphicalEffects

// A pull-down menu button: the current choice's title (12.5 medium, cut with an ellipsis) and a
// chevron, 28 tall, between minWidth and maxWidth wide (as wide as the title needs).
//   currentTitle: the button's title; minWidth (112), maxWidth (240)
//   items: the menu's entries, each { title, checked (optional), enabled (optional) }, or
//          { divider: true } for a separator line (it takes an index but is never triggered)
//   signal triggered(int index): an entry was chosen
Item {
    id: control
    property string currentTitle
    property real minWidth: 112
    property real maxWidth: 240
    property var items: []
    signal triggered(int index)

    readonly property bool isHovered: area.containsMouse
    readonly property real chrome: 20 + 6 + chevron.width
    implicitWidth: Math.min(Math.max(title.implicitWidth + chrome, minWidth), maxWidth)
    implicitHeight: 28
    width: implicitWidth
    height: implicitHeight
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: currentTitle
    Accessible.onPressAction: menu.open()

    Rectangle {
        anchors.fill: parent
        radius: 7.5
        gradient: Gradient {
            GradientStop { position: 0; color: StudioColors.white(control.isHovered ? 0.15 : 0.10) }
            GradientStop { position: 1; color: StudioColors.white(control.isHovered ? 0.09 : 0.05) }
        }
        border.width: 1
        border.color: StudioColors.white(control.isHovered ? 0.22 : 0.13)
    }
    Text {
        id: title
        x: 10
        width: control.width - control.chrome
        anchors.verticalCenter: parent.verticalCenter
        text: control.currentTitle
        font.family: StudioColors.fontFamily
        font.pixelSize: 12
        font.weight: Font.Medium
        color: "white"
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    StudioSymbol {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron.down"
        size: 9
        color: StudioColors.white(0.8)
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: menu.opened ? menu.close() : menu.open()
    }

    T.Popup {
        id: menu
        objectName: "popupMenu"
        // Takes the keyboard while open, so that Escape closes it.
        focus: true
        y: control.height + 4
        padding: 5
        implicitWidth: Math.max(control.width, menu.implicitContentWidth + leftPadding + rightPadding)
        implicitHeight: menu.implicitContentHeight + topPadding + bottomPadding
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside

        background: Item {
            RectangularGlow {
                anchors.fill: parent
                anchors.topMargin: 6
                anchors.bottomMargin: -6
                glowRadius: 14
                spread: 0
                cornerRadius: 9 + glowRadius
                color: StudioColors.black(0.45)
            }
            Rectangle {
                anchors.fill: parent
                radius: 9
                color: StudioColors.rgba(24, 30, 46, 0.98)
                border.width: 1
                border.color: StudioColors.strokeStrong
            }
        }
        Column {
            Repeater {
                model: control.items
                Item {
                    id: entry
                    required property var modelData
                    required property int index
                    objectName: "popupMenuEntry" + index
                    readonly property bool isDivider: modelData.divider === true
                    readonly property bool entryEnabled: !isDivider && (modelData.enabled === undefined || modelData.enabled)
                    width: Math.max(menu.availableWidth, implicitWidth)
                    implicitWidth: isDivider ? 0 : entryTitle.implicitWidth + 44
                    height: isDivider ? 9 : 26
                    Rectangle {
                        visible: entry.isDivider
                        x: 8
                        width: parent.width - 16
                        height: 1
                        anchors.verticalCenter: parent.verticalCenter
                        color: StudioColors.white(0.12)
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 5
                        color: entryArea.containsMouse && entry.entryEnabled ? StudioColors.withOpacity(StudioColors.accentBlue, 0.85) : "transparent"
                    }
                    StudioSymbol {
                        visible: entry.modelData.checked === true
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        name: "checkmark"
                        size: 11
                        color: "white"
                    }
                    Text {
                        id: entryTitle
                        visible: !entry.isDivider
                        x: 26
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.modelData.title || ""
                        font.family: StudioColors.fontFamily
                        font.pixelSize: 12
                        color: entry.entryEnabled ? "white" : StudioColors.white(0.4)
                    }
                    MouseArea {
                        id: entryArea
                        anchors.fill: parent
                        enabled: !entry.isDivider
                        hoverEnabled: true
                        onClicked: {
                            if (!entry.entryEnabled)
                                return
                            menu.close()
                            control.triggered(entry.index)
                        }
                    }
                }
            }
        }
    }
}
