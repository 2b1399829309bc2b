// Its components are loaded by Loaders, which cannot load bound components: their reads of this
// file's ids are marked for qmllint instead.
import QtQuick
import Nimbrel.Kit
import Nimbrel.Preview

// The card of one installed theme: its picture (its scene live while the pointer rests on it), name,
// colour presets and tags, and whether it is applied, partly overridden or selected. A click selects
// it; it can be dragged as "nb-theme:" + its id (dragMimeData).
//   tags, presets, weatherDefaultEnabled, particlesEnabled: the theme's
//   cartridge: the theme for the live preview (vm.themeCartridge); texts
//   thumbnailSource; sceneCount; isApplied; hasPartialOverride; isSelected; canLiveHoverPreview
//   activePresetIdx; signal selectCard()
Item {
    id: card
    property list<string> tags
    property var presets: []
    property bool weatherDefaultEnabled: false
    property bool particlesEnabled: false
    property var cartridge
    property var texts: ({})
    property string thumbnailSource
    property int sceneCount: 1
    property bool isApplied: false
    property bool hasPartialOverride: false
    property bool isSelected: false
    property bool canLiveHoverPreview: false
    property int activePresetIdx: 0
    property string title
    property string subtitle
    signal selectCard

    readonly property bool isHovered: hover.hovered
    readonly property bool showsLivePreview: isHovered && canLiveHoverPreview
    readonly property string tagsText: card.tags.slice(0, 2).join(" · ")
    readonly property var presetDots: card.presets.slice(0, 4)

    implicitHeight: 208
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: card.selectCard()

    function dotColor(preset) {
        const mix = i => Math.min(1, 0.65 * preset.accentRGB[i] + 0.45 * preset.glowRGB[i])
        return Qt.rgba(mix(0), mix(1), mix(2), 1)
    }

    GalleryCardFrame {
        anchors.fill: parent
        lifted: card.isHovered
        outlineColor: card.isSelected ? StudioColors.rgba(100, 190, 255, 0.85)
                    : card.isHovered ? StudioColors.white(0.24) : StudioColors.white(0.10)
        outlineWidth: card.isSelected ? 1.5 : 1
        shadowColor: card.isSelected ? StudioColors.withOpacity(StudioColors.accentBlue, 0.24)
                   : card.isHovered ? StudioColors.black(0.34) : StudioColors.black(0.24)
        shadowRadius: card.isHovered ? 13 : 10
        shadowOffsetY: 5

        Rectangle {
            anchors.fill: parent
            color: StudioColors.make(12, 17, 29)
        }
        Image {
            anchors.fill: parent
            source: card.thumbnailSource
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            visible: status === Image.Ready
        }
        // The live scene and the badges lie over the picture outside the frame's clipping layer; the
        // scene rounds its own top corners.
        pictureOverlay: [
            Loader {
                objectName: "cardLivePreview"
                anchors.fill: parent
                active: card.showsLivePreview
                sourceComponent: StudioLiveMetalPreviewView {
                    cartridge: card.cartridge // qmllint disable unqualified
                    presetIdx: card.activePresetIdx // qmllint disable unqualified
                    rainEnabled: card.weatherDefaultEnabled // qmllint disable unqualified
                    petalsEnabled: card.particlesEnabled // qmllint disable unqualified
                    rainRippleStrength: 1
                    petalSizeScale: 1
                    actionEpoch: 0
                    isActive: true
                    interactiveHoverEnabled: true
                    maxSidePx: 760
                    maxTexDim: 1024
                    fps: 30
                    cornerRadius: 12
                    roundsBottomCorners: false
                }
            },
            Item {
                anchors.fill: parent
                anchors.margins: 9
                GalleryCapsuleBadge {
                    objectName: "cardLeadingBadge"
                    visible: card.showsLivePreview || card.sceneCount >= 2
                    text: card.showsLivePreview ? (card.texts ? card.texts["gallery.cardLiveBadge"] || "" : "")
                                                 : card.texts && card.sceneCount >= 2 ? card.sceneCountText : ""
                    dotColor: card.showsLivePreview ? StudioColors.make(74, 222, 128) : "transparent"
                    fontWeight: card.showsLivePreview ? Font.Bold : Font.DemiBold
                    textColor: StudioColors.white(card.showsLivePreview ? 0.95 : 0.84)
                    fill: card.showsLivePreview ? StudioColors.rgba(10, 15, 26, 0.74) : StudioColors.rgba(8, 12, 22, 0.68)
                    stroke: StudioColors.white(card.showsLivePreview ? 0.18 : 0.16)
                    strokeWidth: card.showsLivePreview ? 1 : 0.75
                }
                GalleryCapsuleBadge {
                    objectName: "cardTrailingBadge"
                    anchors.right: parent.right
                    visible: card.isApplied || card.hasPartialOverride
                    text: card.isApplied ? (card.texts["gallery.cardAppliedBadge"] || "")
                                         : (card.texts["gallery.cardPartialOverrideBadge"] || "")
                    fontSize: 10.5
                    padX: 9
                    textColor: card.isApplied ? "white" : StudioColors.white(0.88)
                    fill: card.isApplied ? StudioColors.withOpacity(StudioColors.accentBlue, 0.88)
                                         : StudioColors.rgba(14, 20, 34, 0.82)
                    stroke: card.isApplied ? StudioColors.rgba(175, 225, 255, 0.45) : StudioColors.white(0.24)
                }
            }
        ]

        infoBackground: [
            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    GradientStop { position: 0; color: StudioColors.glassTop }
                    GradientStop { position: 1; color: StudioColors.glassBottom }
                }
            },
            Rectangle {
                width: parent.width
                height: 1
                color: StudioColors.white(0.08)
            }
        ]
        info: Column {
            x: 13
            y: 11
            width: parent.width - 26
            height: parent.height - 22
            spacing: 5
            Item {
                width: parent.width
                height: titleText.implicitHeight
                Text {
                    id: titleText
                    objectName: "cardTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - (dots.visible ? dots.width + 6 : 0))
                    text: card.title
                    font.family: StudioColors.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: StudioColors.white(0.96)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Row {
                    id: dots
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: card.presetDots.length > 0
                    spacing: -2
                    Repeater {
                        model: card.presetDots
                        Rectangle {
                            required property var modelData
                            width: 9
                            height: 9
                            radius: 4.5
                            color: card.dotColor(modelData) // qmllint disable unqualified
                            border.color: StudioColors.make(12, 16, 26)
                            border.width: 1.2
                        }
                    }
                }
            }
            Row {
                width: parent.width
                spacing: 6
                Text {
                    id: subtitleText
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - (tags.visible ? Math.min(tags.implicitWidth, parent.width * 0.45) + 6 : 0))
                    text: card.subtitle
                    font.family: StudioColors.fontFamily
                    font.pixelSize: 11
                    color: StudioColors.white(0.46)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    id: tags
                    anchors.verticalCenter: parent.verticalCenter
                    visible: card.tagsText.length > 0
                    width: Math.min(implicitWidth, parent.width - subtitleText.width - 6)
                    text: card.tagsText
                    font.family: StudioColors.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: StudioColors.white(0.56)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
    }

    property string sceneCountText
    // What a drag of the card carries: the studio's drag text of the theme under its own MIME type.
    property var dragMimeData: ({})

    HoverHandler {
        id: hover
    }
    // A click selects; a drag carries "nb-theme:" + the theme's id.
    MouseArea {
        id: area
        anchors.fill: parent
        drag.target: dragProxy
        drag.threshold: 6
        onClicked: card.selectCard()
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
        Drag.mimeData: card.dragMimeData
    }
}
