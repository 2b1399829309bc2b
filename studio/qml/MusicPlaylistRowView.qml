import QtQuick
import Nimbrel.Kit

// One track of the playlist: its number (or the playing mark), its title and badge; a click selects
// it. A track the user may delete has a delete button at the end.
//   number (from 1), title, isSelected, isPlaying (music plays and is not paused), badgeText,
//   canDelete, deleteA11y (the delete button's spoken name)
//   signal selectClicked(), signal deleteClicked()
Rectangle {
    id: row
    property int number: 1
    property string title
    property bool isSelected: false
    property bool isPlaying: false
    property string badgeText
    property bool canDelete: false
    property string deleteA11y
    signal selectClicked
    signal deleteClicked

    readonly property bool isHovered: hover.hovered
    readonly property bool showsPlayingMark: isSelected && isPlaying

    implicitHeight: Math.max(lead.height, titleText.implicitHeight, canDelete ? 22 : 0) + 13
    radius: 8
    color: isSelected ? StudioColors.white(0.11) : isHovered ? StudioColors.white(0.05) : "transparent"

    HoverHandler {
        id: hover
    }

    Item {
        id: selectButton
        objectName: "trackSelectButton"
        x: 10
        width: parent.width - 20 - (row.canDelete ? 22 + 10 : 0)
        height: parent.height
        Accessible.role: Accessible.Button
        Accessible.name: row.title + ", " + row.badgeText
        Accessible.selected: row.isSelected
        Accessible.onPressAction: row.selectClicked()

        Item {
            id: lead
            objectName: "trackLeadMark"
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            StudioSymbol {
                visible: row.showsPlayingMark
                anchors.verticalCenter: parent.verticalCenter
                name: "play.fill"
                size: 9.5
                color: StudioColors.accentBlue
            }
            MixerText {
                objectName: "trackNumber"
                visible: !row.showsPlayingMark
                anchors.verticalCenter: parent.verticalCenter
                text: String(row.number)
                size: 11
                color: row.isSelected ? StudioColors.accentBlue : StudioColors.white(0.4)
            }
        }
        MixerText {
            id: titleText
            objectName: "trackTitle"
            x: 26
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(parent.width - 26 - 10 - badge.implicitWidth, 0)
            text: row.title
            size: 12.5
            weight: row.isSelected ? Font.DemiBold : Font.Normal
            alpha: row.isSelected ? 1 : 0.86
        }
        MixerText {
            id: badge
            objectName: "trackBadge"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: row.badgeText
            size: 11
            alpha: 0.45
        }
        MouseArea {
            anchors.fill: parent
            onClicked: row.selectClicked()
        }
    }
    Item {
        objectName: "trackDeleteButton"
        visible: row.canDelete
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        Accessible.role: Accessible.Button
        Accessible.name: row.deleteA11y
        Accessible.onPressAction: row.deleteClicked()
        StudioSymbol {
            anchors.centerIn: parent
            name: "xmark.circle.fill"
            size: 12
            color: StudioColors.white(0.45)
        }
        MouseArea {
            anchors.fill: parent
            onClicked: row.deleteClicked()
        }
    }
}
