// Its components are loaded by Loaders, which cannot load bound components: their reads of this
// file's ids are marked for qmllint instead.
import QtQuick
import QtQuick.Layouts
import Nimbrel.Kit
import Nimbrel.Model

// The first block of the settings tab: every display left to right (a drop unit each, a swap button
// between neighbours), the scene palette of one theme with its scene cards and the add-photo card,
// and the selected display's row with its flip, restore-panorama and mode menu, and its photo
// options while it shows a photo. Shown while the model lists at least one display.
//   vm; texts
Column {
    id: section
    required property StudioViewModel vm
    property var texts: ({})

    readonly property studioDisplaySection model: vm.displaySection
    readonly property list<studioDisplayUnit> displays: model.displays
    readonly property studioSelectedDisplay selected: model.selected
    readonly property bool hasSelected: model.hasSelected
    // What a unit, chip or card reads while its key is no longer in the model.
    property studioDisplayUnit noDisplay
    property studioPaletteChip noChip
    property studioSceneCard noCard

    // A display chosen by a click eases its selection in over 0.15 s (a flip selects at once).
    property bool selectionAnimating: false
    Timer {
        id: selectionEase
        interval: 150
        onTriggered: section.selectionAnimating = false
    }

    // Units, chips and cards are kept while their keys stay, so hover and drop states survive the
    // model's updates.
    property var unitKeys: []
    property var chipKeys: []
    property var cardKeys: []
    function sameKeys(a, b) {
        return a.length === b.length && a.every((key, i) => key === b[i])
    }
    function syncKeys() {
        const units = (model.keys || [])
        if (!sameKeys(units, unitKeys))
            unitKeys = units
        const chips = (model.chips || []).map(chip => chip.id)
        if (!sameKeys(chips, chipKeys))
            chipKeys = chips
        const cards = (model.cards || []).map(card => card.id)
        if (!sameKeys(cards, cardKeys))
            cardKeys = cards
    }
    onModelChanged: syncKeys()
    Component.onCompleted: syncKeys()

    function entryOf(list, key, field, none) {
        for (const entry of list) {
            if (entry[field] === key)
                return entry
        }
        return none
    }
    function text(key) {
        return texts["monitor." + key] || ""
    }

    spacing: 9

    // Header.
    Item {
        objectName: "monitorsSectionHeader"
        x: 4
        width: parent.width - 8
        height: Math.max(sectionTitle.implicitHeight, sectionSubtitle.y + sectionSubtitle.height)
        Text {
            id: sectionTitle
            text: section.text("sectionTitle")
            font.family: StudioColors.fontFamily
            font.pixelSize: 15
            font.weight: Font.Bold
            font.letterSpacing: -0.2
            color: StudioColors.textPrimary
        }
        Text {
            id: sectionSubtitle
            anchors.baseline: sectionTitle.baseline
            anchors.right: parent.right
            width: Math.min(implicitWidth, parent.width - sectionTitle.width - 12 - 8)
            horizontalAlignment: Text.AlignRight
            text: section.text("sectionSubtitle")
            font.family: StudioColors.fontFamily
            font.pixelSize: 11
            color: StudioColors.white(0.48)
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 2
        }
    }

    MacGlassGroup {
        width: parent.width

        // The arrangement.
        Item {
            objectName: "monitorArrangement"
            width: parent.width
            height: arrangement.height
            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    GradientStop { position: 0; color: StudioColors.rgba(7, 11, 20, 0.55) }
                    GradientStop { position: 1; color: StudioColors.rgba(12, 18, 32, 0.34) }
                }
            }
            FlowChipScrollRow {
                id: arrangement
                width: parent.width
                Item {
                    // Centred while it fits, scrolled sideways otherwise.
                    width: Math.max(unitRow.implicitWidth + 52, arrangement.width)
                    height: unitRow.implicitHeight + 20 + 16
                    RowLayout {
                        id: unitRow
                        objectName: "monitorRow"
                        x: (parent.width - implicitWidth) / 2
                        y: 20
                        spacing: 18
                        Repeater {
                            model: section.unitKeys
                            RowLayout {
                                id: entry
                                required property string modelData
                                required property int index
                                readonly property studioDisplayUnit disp: section.entryOf(section.displays, modelData, "displayKey", section.noDisplay) // qmllint disable unqualified
                                Layout.alignment: Qt.AlignBottom
                                spacing: 18
                                // The swap button between this display and its left neighbour.
                                Column {
                                    objectName: "monitorSwapControl"
                                    visible: entry.index >= 1
                                    Layout.alignment: Qt.AlignBottom
                                    bottomPadding: 56
                                    spacing: 6
                                    MacGlassButton {
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        title: section.text("swapButton") // qmllint disable unqualified
                                        systemIcon: "arrow.left.arrow.right"
                                        onClicked: section.vm.requestSwapDisplays(section.unitKeys[entry.index - 1], entry.modelData) // qmllint disable unqualified
                                    }
                                    Text {
                                        objectName: "pondLinkedBadge"
                                        visible: entry.disp.pondLinkedToPrevious === true
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: section.text("pondLinkedBadge") // qmllint disable unqualified
                                        font.family: StudioColors.fontFamily
                                        font.pixelSize: 10
                                        font.weight: Font.DemiBold
                                        color: StudioColors.withOpacity(StudioColors.accentGold, 0.88)
                                    }
                                }
                                VisualMonitorDropUnitView {
                                    objectName: "monitorUnit:" + entry.modelData
                                    Layout.alignment: Qt.AlignBottom
                                    vm: section.vm // qmllint disable unqualified
                                    disp: entry.disp
                                    totalMonitorCount: section.unitKeys.length // qmllint disable unqualified
                                    texts: section.texts // qmllint disable unqualified
                                    selectionAnimating: section.selectionAnimating // qmllint disable unqualified
                                    onSelectionStarted: {
                                        section.selectionAnimating = true // qmllint disable unqualified
                                        selectionEase.restart()
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        MacInsetDivider {}

        // The scene palette: a chip per theme, the chosen theme's scenes and the add-photo card.
        Item {
            objectName: "scenePalette"
            width: parent.width
            height: paletteColumn.implicitHeight + 26
            Rectangle {
                anchors.fill: parent
                color: StudioColors.black(0.14)
            }
            Column {
                id: paletteColumn
                x: 16
                y: 13
                width: parent.width - 32
                spacing: 11
                FlowChipScrollRow {
                    width: parent.width
                    spacing: 12
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: section.text("paletteTitle")
                        font.family: StudioColors.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: StudioColors.white(0.92)
                    }
                    Repeater {
                        model: section.chipKeys
                        MacChoiceChip {
                            required property string modelData
                            readonly property studioPaletteChip chip: section.entryOf(section.model.chips, modelData, "id", section.noChip) // qmllint disable unqualified
                            objectName: "paletteChip:" + modelData
                            anchors.verticalCenter: parent.verticalCenter
                            title: chip.title || ""
                            selected: chip.selected === true
                            onClicked: section.vm.scenePaletteThemeId = modelData // qmllint disable unqualified
                        }
                    }
                }
                FlowChipScrollRow {
                    visible: section.model.hasPaletteTheme === true
                    width: parent.width
                    spacing: 12
                    Repeater {
                        model: section.cardKeys
                        ThemeSceneVariantCardView {
                            required property string modelData
                            objectName: "sceneCard:" + modelData
                            anchors.verticalCenter: parent.verticalCenter
                            vm: section.vm // qmllint disable unqualified
                            choice: section.entryOf(section.model.cards, modelData, "id", section.noCard) // qmllint disable unqualified
                        }
                    }
                    AddPhotoCard {
                        objectName: "addPhotoCard"
                        anchors.verticalCenter: parent.verticalCenter
                        texts: section.texts
                        onClicked: if (section.hasSelected) section.vm.requestPickDisplayCustomPhoto(section.selected.displayKey)
                    }
                }
            }
        }

        MacInsetDivider {
            visible: section.hasSelected
        }

        // The selected display's row.
        MacFormRow {
            id: selectedRow
            objectName: "selectedDisplayRow"
            visible: section.hasSelected
            // The controls go under the heading when the two don't fit on one line.
            Flow {
                id: selectedLine
                width: selectedRow.availableWidth
                spacing: 8
                readonly property bool fitsOnOneLine: heading.implicitWidth + controls.width + 16 <= width
                Row {
                    id: heading
                    height: 28
                    width: Math.min(implicitWidth, selectedLine.width)
                    spacing: 8
                    clip: true
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: headingBadge.implicitWidth + 14
                        height: headingBadge.implicitHeight + 5
                        radius: 5
                        color: StudioColors.withOpacity(StudioColors.accentBlue, 0.16)
                        Text {
                            id: headingBadge
                            objectName: "selectedDisplayBadge"
                            anchors.centerIn: parent
                            text: section.selected.headingBadge || ""
                            font.family: StudioColors.fontFamily
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            color: StudioColors.accentBlue
                        }
                    }
                    Text {
                        objectName: "selectedDisplayName"
                        anchors.verticalCenter: parent.verticalCenter
                        text: section.selected.displayLabel || ""
                        font.family: StudioColors.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: StudioColors.white(0.95)
                        elide: Text.ElideRight
                    }
                    Text {
                        visible: text.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        text: section.selected.fishText || ""
                        font.family: StudioColors.fontFamily
                        font.pixelSize: 12
                        color: StudioColors.white(0.48)
                    }
                }
                Item {
                    width: selectedLine.fitsOnOneLine ? Math.max(0, Math.floor(selectedLine.width - heading.width - controls.width - 16)) : 0
                    height: 1
                }
                Row {
                    id: controls
                    spacing: 8
                    MacGlassButton {
                        objectName: "flipButton"
                        anchors.verticalCenter: parent.verticalCenter
                        title: section.text("flipButton")
                        systemIcon: "arrow.left.and.right.righttriangle.left.righttriangle.right"
                        isActive: section.selected.flipHorizontal === true
                        onClicked: section.vm.requestFlipMonitor(section.selected.displayKey, false)
                    }
                    MacGlassButton {
                        objectName: "restorePanoramaButton"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: section.unitKeys.length >= 2
                        title: section.text("restorePanoramaButton")
                        isGhost: true
                        onClicked: section.vm.requestRestorePanorama()
                    }
                    MacGlassPopupMenu {
                        objectName: "backdropModeMenu"
                        anchors.verticalCenter: parent.verticalCenter
                        currentTitle: section.selected.modeCaption || ""
                        minWidth: 184
                        maxWidth: 240
                        items: section.model.menu || []
                        onTriggered: index => {
                            const entry = section.model.menu[index]
                            const key = section.selected.displayKey
                            if (entry.kind === "photo")
                                section.vm.requestPickDisplayCustomPhoto(key)
                            else if (entry.kind === "mode")
                                section.vm.requestSetDisplayBackdropMode(key, entry.mode)
                        }
                    }
                }
            }
        }

        Loader {
            objectName: "customPhotoOptionsLoader"
            width: parent.width
            active: section.hasSelected && section.selected.isPhoto === true
            visible: active
            sourceComponent: CustomPhotoOptions {
                vm: section.vm // qmllint disable unqualified
                disp: section.selected // qmllint disable unqualified
                texts: section.texts // qmllint disable unqualified
            }
        }
    }
}
