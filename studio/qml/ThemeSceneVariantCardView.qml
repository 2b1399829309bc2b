pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbrel.Kit
import Nimbrel.Model

// One scene of the palette's theme: its picture with the scene's slot badge and the displays that
// show it now, and its title. A click puts the scene on the selected display; it can be dragged onto
// a display unit as "nb-scene:" + its mode.
//   vm; choice: a card of vm.displaySection.cards
Item {
    id: card
    required property StudioViewModel vm
    property studioSceneCard choice

    readonly property bool isHovered: hover.hovered
    readonly property bool isDragged: area.drag.active
    readonly property var appliedLabels: choice.appliedLabels || []

    implicitWidth: 196
    implicitHeight: 94 + strip.height
    width: implicitWidth
    height: implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: choice.sceneTitle || ""
    Accessible.onPressAction: card.apply()

    function apply() {
        vm.requestApplySceneToSelectedMonitor(choice.modeValue || "")
    }

    Item {
        id: body
        anchors.fill: parent
        layer.enabled: StudioKitWarmUp.layersAllowed
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: body.width
                height: body.height
                radius: 10
            }
        }
        Item {
            id: pictureArea
            width: 196
            height: 94
            clip: true
            Rectangle {
                anchors.fill: parent
                color: StudioColors.make(11, 16, 28)
            }
            Image {
                anchors.fill: parent
                source: card.choice.thumbnailSource || ""
                asynchronous: true
                fillMode: Image.PreserveAspectCrop
                visible: status === Image.Ready
            }
            Rectangle {
                objectName: "sceneCardHoverOverlay"
                anchors.fill: parent
                visible: card.isHovered
                color: StudioColors.black(0.42)
                // The hint wraps onto a second line rather than being cut at both ends, and stands
                // low, clear of the badges.
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 8
                    width: hintText.width + 16
                    height: hintText.implicitHeight + 7
                    radius: Math.min(height / 2, 10)
                    color: StudioColors.black(0.72)
                    Text {
                        id: hintText
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, pictureArea.width - 32)
                        horizontalAlignment: Text.AlignHCenter
                        text: card.choice.hoverHint || ""
                        font.family: StudioColors.fontFamily
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        color: "white"
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
            }
            // The slot badge and the displays showing the scene, wrapping onto a second line.
            Flow {
                x: 6
                y: 6
                width: parent.width - 12
                spacing: 4
                GalleryCapsuleBadge {
                    text: card.choice.slotBadge || ""
                    fontSize: 9.5
                    fontWeight: Font.Bold
                    padX: 6.5
                    padY: 2
                    fill: StudioColors.black(0.66)
                }
                Repeater {
                    model: card.appliedLabels
                    GalleryCapsuleBadge {
                        required property string modelData
                        objectName: "sceneCardAppliedLabel"
                        text: modelData
                        fontSize: 9.5
                        fontWeight: Font.Bold
                        padX: 6.5
                        padY: 2
                        fill: StudioColors.withOpacity(StudioColors.accentBlue, 0.88)
                    }
                }
            }
        }
        Item {
            id: strip
            y: 94
            width: 196
            height: title.implicitHeight + 16
            Rectangle {
                anchors.fill: parent
                color: StudioColors.white(0.04)
            }
            Rectangle {
                width: parent.width
                height: 1
                color: StudioColors.white(0.08)
            }
            Text {
                id: title
                x: 10
                width: parent.width - 20
                anchors.verticalCenter: parent.verticalCenter
                text: card.choice.sceneTitle || ""
                font.family: StudioColors.fontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: StudioColors.white(0.94)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: "transparent"
        border.width: card.appliedLabels.length > 0 ? 1.5 : 1
        border.color: card.appliedLabels.length > 0 ? StudioColors.rgba(100, 190, 255, 0.78)
                    : StudioColors.white(card.isHovered ? 0.28 : 0.12)
    }

    HoverHandler {
        id: hover
    }
    MouseArea {
        id: area
        anchors.fill: parent
        drag.target: dragProxy
        drag.threshold: 6
        preventStealing: true
        // The drag shows a picture of the card under the pointer.
        onPressed: mouse => {
            dragProxy.Drag.hotSpot = Qt.point(mouse.x, mouse.y)
            card.grabToImage(result => dragProxy.Drag.imageSource = result.url)
        }
        onClicked: card.apply()
        onReleased: {
            dragProxy.x = 0
            dragProxy.y = 0
        }
    }
    Item {
        id: dragProxy
        width: card.width
        height: card.height
        Drag.active: area.drag.active
        Drag.dragType: Drag.Automatic
        Drag.supportedActions: Qt.CopyAction
        Drag.mimeData: ({ [card.vm.studioDragMimeType]: card.vm.studioDragText("scene", card.choice.modeValue || "") })
    }
}
