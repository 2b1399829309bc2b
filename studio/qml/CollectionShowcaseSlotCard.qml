import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbrel.Kit

// A slot of the installed-themes grid that shows a symbol instead of a theme: the import slot or an
// upcoming catalogue entry. An interactive card with an action is a button that lifts while hovered;
// otherwise it is a dimmed, static placeholder.
//   badge, systemIcon, title, subtitle, trailingMeta: its texts and symbol; accentTint
//   isInteractive; hasAction: whether a click does something; signal activated()
Item {
    id: card
    property string badge
    property string systemIcon
    property string title
    property string subtitle
    property string trailingMeta
    property color accentTint: StudioColors.accentBlue
    property bool isInteractive: false
    property bool hasAction: false
    signal activated

    readonly property bool isButton: isInteractive && hasAction
    readonly property bool isHovered: isButton && area.containsMouse
    readonly property bool lit: isInteractive && isHovered

    implicitHeight: 208
    Accessible.role: isButton ? Accessible.Button : Accessible.StaticText
    Accessible.name: title
    Accessible.onPressAction: if (card.isButton) card.activated()

    GalleryCardFrame {
        anchors.fill: parent
        lifted: card.isHovered
        dashed: card.isInteractive
        outlineColor: card.lit ? StudioColors.withOpacity(card.accentTint, 0.52)
                    : card.isInteractive ? StudioColors.white(0.13) : StudioColors.white(0.08)
        shadowColor: StudioColors.black(card.lit ? 0.28 : 0.16)
        shadowRadius: 10
        shadowOffsetY: 4

        LinearGradient {
            anchors.fill: parent
            start: Qt.point(0, 0)
            end: Qt.point(width, height)
            gradient: Gradient {
                GradientStop { position: 0; color: StudioColors.rgba(13, 19, 33, card.isInteractive ? 0.86 : 0.62) }
                GradientStop { position: 1; color: StudioColors.rgba(8, 12, 22, card.isInteractive ? 0.92 : 0.72) }
            }
        }
        Item {
            id: glowSource
            anchors.centerIn: parent
            width: 118 + 96
            height: 118 + 96
            visible: false
            Rectangle {
                anchors.centerIn: parent
                width: 118
                height: 118
                radius: 59
                color: StudioColors.withOpacity(card.accentTint, card.lit ? 0.16 : 0.08)
            }
        }
        FastBlur {
            anchors.fill: glowSource
            source: glowSource
            radius: 48
        }
        Rectangle {
            anchors.centerIn: parent
            width: 40
            height: 40
            radius: 11
            color: StudioColors.white(card.lit ? 0.09 : 0.045)
            border.color: StudioColors.white(card.lit ? 0.28 : 0.12)
            border.width: 1
            StudioSymbol {
                anchors.centerIn: parent
                name: card.systemIcon
                size: 15
                color: StudioColors.white(card.lit ? 0.96 : card.isInteractive ? 0.78 : 0.38)
            }
        }
        Rectangle {
            objectName: "slotBadge"
            x: 10
            y: 10
            width: badgeText.implicitWidth + 16
            height: badgeText.implicitHeight + 6
            radius: height / 2
            color: StudioColors.white(0.05)
            border.color: StudioColors.white(0.10)
            border.width: 0.75
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: card.badge
                font.family: StudioColors.fontFamily
                font.pixelSize: 10
                font.weight: Font.Bold
                font.letterSpacing: 0.8
                color: StudioColors.white(card.isInteractive ? 0.66 : 0.42)
            }
        }

        infoBackground: [
            Rectangle {
                anchors.fill: parent
                opacity: card.isInteractive ? 0.85 : 0.58
                gradient: Gradient {
                    GradientStop { position: 0; color: StudioColors.glassTop }
                    GradientStop { position: 1; color: StudioColors.glassBottom }
                }
            },
            Rectangle {
                width: parent.width
                height: 1
                color: StudioColors.white(0.06)
            }
        ]
        info: Column {
            x: 13
            y: 11
            width: parent.width - 26
            spacing: 5
            Item {
                width: parent.width
                height: slotTitle.implicitHeight
                Text {
                    id: slotTitle
                    objectName: "slotTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - (arrow.visible ? arrow.width + 8 : 0))
                    text: card.title
                    font.family: StudioColors.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: StudioColors.white(card.isInteractive ? 0.88 : 0.56)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                StudioSymbol {
                    id: arrow
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: card.isInteractive
                    name: "arrow.up.right"
                    size: 10
                    color: StudioColors.white(card.isHovered ? 0.75 : 0.36)
                }
            }
            Item {
                width: parent.width
                height: Math.max(slotSubtitle.implicitHeight, meta.implicitHeight)
                Text {
                    id: slotSubtitle
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - meta.width - 6)
                    text: card.subtitle
                    font.family: StudioColors.fontFamily
                    font.pixelSize: 11
                    color: StudioColors.white(card.isInteractive ? 0.48 : 0.34)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    id: meta
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width * 0.5)
                    text: card.trailingMeta
                    font.family: StudioColors.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: StudioColors.white(card.isInteractive ? 0.42 : 0.28)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    horizontalAlignment: Text.AlignRight
                }
            }
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: card.isButton
        hoverEnabled: true
        cursorShape: card.isButton ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: card.activated()
    }
}
