pragma ComponentBehavior: Bound
import QtQuick
import Nimbrel.Kit
import Nimbrel.Model

// Every installed theme as a card in an adaptive grid (columns 256 to 360 points wide), with the
// header's import and folder buttons; while few themes are installed the grid also offers the
// import slot and the next upcoming theme of the catalogue.
//   vm; texts; root: the root view
Column {
    id: section
    property StudioViewModel vm
    property var texts: ({})
    property var root

    readonly property StudioListModel themes: vm.themes
    readonly property bool canLiveHoverPreview: vm.selectedTab === 0 && !root.isAnySheetPresented
    readonly property int columns: Math.max(1, Math.floor((width + 14) / (256 + 14)))
    readonly property real columnWidth: Math.min(360, (width - 14 * (columns - 1)) / columns)
    readonly property studioCatalogLocaleText upcomingTexts: {
        vm.upcomingEntries
        vm.themes
        vm.activeLanguage
        return vm.upcomingSlotTexts()
    }

    spacing: 12

    // The root view knows while the pointer is on a card; a card that goes hovered takes it along.
    property int hoveredCards: 0
    Binding {
        target: section.root
        property: "themeCardHovered"
        value: section.hoveredCards > 0
    }

    Item {
        objectName: "installedSectionHeader"
        x: 2
        width: parent.width - 4
        height: Math.max(headerButtons.height, sectionTitle.implicitHeight)
        Text {
            id: sectionTitle
            anchors.left: parent.left
            anchors.baseline: parent.verticalCenter
            anchors.baselineOffset: 5
            text: section.texts["gallery.sectionTitle"] || ""
            font.family: StudioColors.fontFamily
            font.pixelSize: 16
            font.weight: Font.Bold
            font.letterSpacing: -0.2
            color: StudioColors.textPrimary
        }
        Text {
            objectName: "editionCount"
            anchors.left: sectionTitle.right
            anchors.leftMargin: 8
            anchors.baseline: sectionTitle.baseline
            width: Math.max(0, headerButtons.x - x - 8)
            text: {
                section.vm.activeLanguage
                return section.vm.galleryCountText("editionCount", section.themes.count)
            }
            font.family: StudioColors.fontFamily
            font.pixelSize: 12
            font.weight: Font.Medium
            color: StudioColors.white(0.44)
            elide: Text.ElideRight
        }
        Row {
            id: headerButtons
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            MacGlassButton {
                objectName: "addThemeButton"
                title: section.texts["gallery.addThemeButton"] || ""
                onClicked: section.vm.requestImportCartridge()
            }
            MacGlassButton {
                objectName: "openFolderButton"
                title: section.texts["gallery.openFolderButton"] || ""
                onClicked: section.vm.requestOpenThemesFolder()
            }
        }
    }

    Item {
        width: parent.width
        height: grid.height
        Grid {
            id: grid
            objectName: "installedThemesGrid"
            anchors.horizontalCenter: parent.horizontalCenter
            columns: section.columns
            columnSpacing: 14
            rowSpacing: 14
            Repeater {
                model: section.themes
                InstalledThemeGlassCard {
                    id: themeCard
                    required property string themeId
                    required tags
                    required presets
                    required weatherDefaultEnabled
                    required particlesEnabled
                    objectName: "themeCard:" + themeId
                    width: section.columnWidth
                    height: 208
                    texts: section.texts
                    // The rows stay when the themes change: what a theme's record gives is read again.
                    cartridge: {
                        section.vm.themes
                        return section.vm.themeCartridge(themeCard.themeId, false)
                    }
                    thumbnailSource: (section.vm.themes, section.vm.themeThumbnailSource(themeCard.themeId))
                    dragMimeData: ({ [section.vm.studioDragMimeType]: section.vm.studioDragText("theme", themeCard.themeId) })
                    sceneCount: (section.vm.themes, section.vm.sceneChoiceItems(themeCard.themeId).length)
                    sceneCountText: {
                        section.vm.activeLanguage
                        return section.vm.galleryCountText("sceneBadgeCount", sceneCount)
                    }
                    readonly property var titles: {
                        section.vm.activeLanguage
                        section.vm.themes
                        return section.vm.heroTitleAndEyebrow(themeCard.themeId)
                    }
                    title: titles[0]
                    subtitle: titles[1]
                    readonly property bool isActiveTheme: themeCard.themeId === section.vm.activeThemeId
                    hasPartialOverride: {
                        section.vm.displayBackdrops
                        section.vm.themes
                        return isActiveTheme && section.vm.themeHasPartialOverride(themeCard.themeId)
                    }
                    isApplied: isActiveTheme && !hasPartialOverride
                    isSelected: themeCard.themeId === section.vm.selectedPreviewThemeId
                    canLiveHoverPreview: section.canLiveHoverPreview
                    activePresetIdx: isActiveTheme ? section.vm.currentPresetIdx : 0
                    onIsHoveredChanged: section.hoveredCards += isHovered ? 1 : -1
                    Component.onDestruction: if (isHovered) section.hoveredCards -= 1
                    onSelectCard: {
                        section.vm.selectedPreviewThemeId = themeCard.themeId
                        section.vm.requestSelectTheme(themeCard.themeId)
                    }
                }
            }
            CollectionShowcaseSlotCard {
                objectName: "importSlotCard"
                visible: section.themes.count <= 2
                width: section.columnWidth
                height: 208
                badge: section.texts["gallery.importSlotBadge"] || ""
                systemIcon: "plus"
                title: section.texts["gallery.importCardTitle"] || ""
                subtitle: section.texts["gallery.importCardSubtitle"] || ""
                trailingMeta: section.texts["gallery.importCardMeta"] || ""
                accentTint: StudioColors.accentBlue
                isInteractive: true
                hasAction: true
                onActivated: section.vm.requestImportCartridge()
            }
            CollectionShowcaseSlotCard {
                objectName: "upcomingSlotCard"
                visible: section.themes.count <= 1
                width: section.columnWidth
                height: 208
                badge: {
                    section.vm.activeLanguage
                    return section.vm.galleryCountText("collectionSlotBadge", section.themes.count + 1)
                }
                systemIcon: "square.stack.3d.up"
                title: section.upcomingTexts.title
                subtitle: section.upcomingTexts.subtitle
                trailingMeta: section.texts["gallery.upcomingCardMeta"] || ""
                accentTint: StudioColors.make(148, 163, 196)
                isInteractive: false
                hasAction: false
            }
        }
    }
}
