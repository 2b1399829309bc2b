pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbrel.Kit
import Nimbrel.Model

// The browse tab's hero: the previewed theme large, its scene live behind its name, a few facts,
// the switch between its two scenes and the apply actions.
//   vm; texts; root: the root view (its heroSceneSlot); theme: the previewed theme
Item {
    id: hero
    property StudioViewModel vm
    property var texts: ({})
    property var root
    property studioTheme theme
    // Where the card's shadow is drawn when not on the card itself (an item at the card's place that
    // does not move with the live scene's frames); null for the card.
    property Item shadowHost: null

    readonly property string themeId: theme.id || ""
    readonly property bool isApplied: themeId === vm.activeThemeId
    readonly property var choices: {
        vm.themes
        vm.activeLanguage
        return vm.sceneChoiceItems(themeId)
    }
    readonly property bool showsSecondaryScene: root.heroSceneSlot === "secondary" && choices.length >= 2
                                                && (theme.secondaryBgImageURL || "") !== ""
    readonly property var sceneCartridge: {
        vm.themes
        return vm.themeCartridge(themeId, showsSecondaryScene)
    }
    readonly property string thumbnailSource: {
        vm.themes
        return showsSecondaryScene ? choices[1].thumbnailSource : vm.themeThumbnailSource(themeId)
    }
    readonly property var titleAndEyebrow: {
        vm.themes
        vm.activeLanguage
        return vm.heroTitleAndEyebrow(themeId)
    }
    readonly property var tags: (theme.tags || []).slice(0, 3).filter(tag => tag.length > 0)
    readonly property string sceneCountTag: {
        vm.activeLanguage
        return choices.length >= 2 ? vm.galleryCountText("sceneBadgeCount", choices.length) : ""
    }
    readonly property string tagLine: tagLineFitting(tags.length)
    // The tags with the scene count last; where the line runs short, the last tags give way so that
    // the count stays on screen.
    function tagLineFitting(tagCount) {
        const pieces = tags.slice(0, tagCount)
        if (sceneCountTag.length > 0)
            pieces.push(sceneCountTag)
        return pieces.join("  \u00b7  ")
    }
    function fittedTagLine(width) {
        for (let count = tags.length; count > 0; --count) {
            const line = tagLineFitting(count)
            if (tagLineMetrics.advanceWidth(line) <= width)
                return line
        }
        return tagLineFitting(sceneCountTag.length > 0 ? 0 : Math.min(tags.length, 1))
    }

    // Another theme under the shown card starts on its first scene.
    onThemeIdChanged: root.heroSceneSlot = "primary"

    height: 254

    // The shadow, drawn once into a layer with room around the card for it (from the window's second
    // frame on: the first draws it straight, which looks the same and builds no layer).
    Item {
        parent: hero.shadowHost ?? hero
        z: -1
        x: -20
        y: -20
        width: hero.width + 40
        height: hero.height + 40
        layer.enabled: StudioKitWarmUp.layersAllowed
        RectangularGlow {
            x: 20
            y: 28
            width: hero.width
            height: hero.height
            glowRadius: 10
            cornerRadius: 14 + glowRadius
            color: StudioColors.black(0.38)
        }
    }

    // The card's rounded corners are the tile's own: nothing over the live scene re-renders with it.
    HeroLivePreviewTile {
        anchors.fill: parent
        vm: hero.vm
        theme: hero.theme
        isApplied: hero.isApplied
        thumbnailSource: hero.thumbnailSource
        sceneCartridge: hero.sceneCartridge
        previewActive: hero.vm.selectedTab === 0 && !hero.root.isAnySheetPresented
        cornerRadius: 14
    }
    // Everything over the live scene, drawn once into a layer from the window's second frame on: a
    // frame of the scene draws this picture, not each piece (the outline's mask, the title's shadow,
    // the dock's glows) again.
    Item {
        id: decorations
        anchors.fill: parent
        layer.enabled: StudioKitWarmUp.layersAllowed

        // The outline, a gradient from the top edge to the bottom one, inside the edge.
        Item {
            anchors.fill: parent
            layer.enabled: true
            layer.effect: OpacityMask {
                maskSource: Rectangle {
                    width: hero.width
                    height: hero.height
                    radius: 14
                    color: "transparent"
                    border.width: 1
                    border.color: "black"
                }
            }
            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    GradientStop { position: 0; color: StudioColors.white(0.24) }
                    GradientStop { position: 1; color: StudioColors.white(0.10) }
                }
            }
        }

        // The water hint, top right; clicks pass through it.
        Rectangle {
            objectName: "heroWaterHint"
            visible: hero.theme.waterEnabled === true
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 20
            width: hintRow.implicitWidth + 20
            height: hintRow.implicitHeight + 10
            radius: height / 2
            color: StudioColors.rgba(8, 12, 22, 0.62)
            border.color: StudioColors.white(0.14)
            border.width: 1
            Row {
                id: hintRow
                anchors.centerIn: parent
                spacing: 5
                StudioSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "hand.draw"
                    size: 10
                    color: StudioColors.white(0.76)
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: hero.texts["gallery.heroDragWaterHint"] || ""
                    font.family: StudioColors.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: StudioColors.white(0.76)
                }
            }
        }

        // The bottom row: the texts, then the switcher over the action dock.
        Column {
            id: textBlock
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.margins: 20
            width: Math.max(0, hero.width - 40 - trailing.width - 16)
            spacing: 5
            Text {
                objectName: "heroEyebrow"
                width: parent.width
                text: (hero.titleAndEyebrow[1] || "").toUpperCase()
                font.family: StudioColors.fontFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 1.1
                color: StudioColors.rgba(160, 214, 255, 0.86)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                id: heroTitle
                objectName: "heroTitle"
                width: parent.width
                text: hero.titleAndEyebrow[0] || ""
                font.family: StudioColors.fontFamily
                font.pixelSize: 23
                font.weight: Font.Bold
                font.letterSpacing: -0.4
                color: "white"
                elide: Text.ElideRight
                maximumLineCount: 1
                layer.enabled: true
                layer.effect: DropShadow {
                    radius: 6
                    samples: 13
                    verticalOffset: 2
                    color: StudioColors.black(0.55)
                }
            }
            Item {
                width: parent.width
                height: 2
            }
            Row {
                width: parent.width
                spacing: 7
                Rectangle {
                    id: specChip
                    anchors.verticalCenter: parent.verticalCenter
                    width: specText.implicitWidth + 13
                    height: specText.implicitHeight + 4
                    radius: 4
                    color: StudioColors.white(0.13)
                    border.color: StudioColors.white(0.18)
                    border.width: 0.75
                    Text {
                        id: specText
                        anchors.centerIn: parent
                        text: hero.texts["gallery.heroSpecBadge"] || ""
                        font.family: StudioColors.fontFamily
                        font.pixelSize: 10
                        font.weight: Font.Bold
                        font.letterSpacing: 0.4
                        color: StudioColors.white(0.88)
                    }
                }
                Text {
                    id: heroTagLineText
                    objectName: "heroTagLine"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: hero.tagLine.length > 0
                    width: Math.max(0, parent.width - specChip.width - 7)
                    text: hero.fittedTagLine(width)
                    font.family: StudioColors.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: StudioColors.white(0.7)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    FontMetrics {
                        id: tagLineMetrics
                        font: heroTagLineText.font
                    }
                }
            }
        }
        Column {
            id: trailing
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 20
            spacing: 8
            Rectangle {
                objectName: "heroSceneSwitcher"
                anchors.right: parent.right
                visible: hero.choices.length >= 2
                width: switchRow.implicitWidth + 8
                height: switchRow.implicitHeight + 8
                radius: 10
                color: StudioColors.rgba(7, 11, 20, 0.68)
                border.color: StudioColors.white(0.14)
                border.width: 1
                Row {
                    id: switchRow
                    anchors.centerIn: parent
                    spacing: 6
                    Repeater {
                        model: hero.choices.slice(0, 2)
                        HeroSceneMiniSwitchButton {
                            required property var modelData
                            required property int index
                            title: modelData.sceneTitle
                            // Scene pictures are full-size files, slow to decode: they load once the
                            // window's first frame is on screen, which never waits for them.
                            thumbnailSource: hero.root.firstFrameShown ? modelData.thumbnailSource : ""
                            isSelected: hero.showsSecondaryScene ? index === 1 : index === 0
                            onActivated: hero.root.heroSceneSlot = index === 0 ? "primary" : "secondary"
                        }
                    }
                }
            }
            HeroActionDock {
                anchors.right: parent.right
                vm: hero.vm
                texts: hero.texts
                theme: hero.theme
                isApplied: hero.isApplied
                showsSecondaryScene: hero.showsSecondaryScene
            }
        }
    }
}
