pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Nimbrel.Kit
import Nimbrel.Model

// The koi pond sheet's card: the header with the pond's summary, feed and close, and a scrolling body
// with the engine's banner, adoption (starter fry and shop species) and the roster of fish. It draws
// vm.pond as the engine last published it, with the engine's rules for its buttons; every action goes out through a vm.requestPond… call and
// changes nothing here but the card's own state (the fish being renamed, the reset confirmation),
// which starts over whenever the sheet is closed.
//   vm
// At most 760 × 580; the root view places it and may give it less.
Item {
    id: card
    property StudioViewModel vm

    readonly property var texts: vm ? vm.texts : ({})
    readonly property StudioPondModel pond: vm ? vm.pond : null

    // Card-local state.
    property string renamingFishId: ""
    property string renameDraftText: ""
    property bool showPondResetConfirm: false

    function text(key) {
        const value = texts[key]
        return value === undefined ? "" : value
    }
    function spriteSource(speciesCode) {
        vm.activeThemeId
        vm.themes
        return vm.fishSpriteSource(speciesCode)
    }
    function startRenaming(fishId, customName) {
        renameDraftText = customName
        renamingFishId = fishId
    }
    function saveRename(fishId) {
        vm.requestPondRename(fishId, renameDraftText)
        renamingFishId = ""
    }
    function resetLocalState() {
        renamingFishId = ""
        renameDraftText = ""
        showPondResetConfirm = false
    }

    Connections {
        target: card.vm
        function onShowPondSheetChanged() {
            if (!card.vm.showPondSheet)
                card.resetLocalState()
        }
    }

    implicitWidth: 760
    implicitHeight: Math.min(580, header.height + bodyColumn.height + 32)

    RectangularGlow {
        x: 0
        y: 18
        width: card.width
        height: card.height
        glowRadius: 30
        spread: 0
        cornerRadius: 16 + glowRadius
        color: StudioColors.black(0.5)
    }
    LinearGradient {
        anchors.fill: parent
        start: Qt.point(0, 0)
        end: Qt.point(width, height)
        gradient: Gradient {
            GradientStop { position: 0; color: StudioColors.rgba(20, 26, 40, 0.96) }
            GradientStop { position: 1; color: StudioColors.rgba(12, 16, 26, 0.98) }
        }
        source: Rectangle {
            width: card.width
            height: card.height
            radius: 16
        }
    }

    // Everything inside the card, clipped to its rounded shape.
    Item {
        id: content
        anchors.fill: parent
        layer.enabled: StudioKitWarmUp.layersAllowed
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: content.width
                height: content.height
                radius: 16
            }
        }

        Item {
            id: header
            width: parent.width
            height: headerRow.implicitHeight + 28

            RowLayout {
                id: headerRow
                x: 20
                width: parent.width - 40
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12

                Text {
                    objectName: "pondSheetTitle"
                    Layout.maximumWidth: Math.max(80, headerRow.width - summaryBadge.width - rightGroup.width - 46)
                    text: card.text("pond.sheetTitle")
                    font.family: StudioColors.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.Bold
                    color: "white"
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Rectangle {
                    id: summaryBadge
                    objectName: "pondSummaryBadge"
                    property string text: {
                        card.vm.activeLanguage
                        card.vm.pond
                        return card.vm.pondSummaryBadgeText()
                    }
                    Layout.leftMargin: -2
                    implicitWidth: summaryText.implicitWidth + 18
                    implicitHeight: summaryText.implicitHeight + 5
                    radius: height / 2
                    color: StudioColors.withOpacity(StudioColors.accentGold, 0.12)
                    Text {
                        id: summaryText
                        anchors.centerIn: parent
                        text: summaryBadge.text
                        font.family: StudioColors.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: StudioColors.accentGold
                    }
                }
                Item {
                    Layout.fillWidth: true
                }
                Row {
                    id: rightGroup
                    spacing: 8
                    Rectangle {
                        id: feedButton
                        objectName: "pondFeedButton"
                        anchors.verticalCenter: parent.verticalCenter
                        width: feedLabel.implicitWidth + 24
                        height: feedLabel.implicitHeight + 11
                        radius: 6
                        color: feedArea.pressed ? Qt.darker(StudioColors.accentGold, 1.12)
                             : feedArea.containsMouse ? Qt.lighter(StudioColors.accentGold, 1.04) : StudioColors.accentGold
                        Accessible.role: Accessible.Button
                        Accessible.name: feedLabel.text
                        Accessible.onPressAction: card.vm.requestPondFeed()
                        Text {
                            id: feedLabel
                            anchors.centerIn: parent
                            text: card.text("mixer.feedButton")
                            font.family: StudioColors.fontFamily
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: "black"
                        }
                        MouseArea {
                            id: feedArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: card.vm.requestPondFeed()
                        }
                    }
                    MacGlassButton {
                        objectName: "pondCloseButton"
                        anchors.verticalCenter: parent.verticalCenter
                        title: card.text("pond.closeButton")
                        onClicked: card.vm.showPondSheet = false
                    }
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: StudioColors.white(0.08)
            }
        }

        Flickable {
            id: body
            objectName: "pondSheetBody"
            y: header.height
            width: parent.width
            height: parent.height - header.height
            contentWidth: width
            contentHeight: bodyColumn.height + 32
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: bodyColumn
                x: 20
                y: 16
                width: body.width - 40
                spacing: 16

                // The engine's last word on the pond.
                Rectangle {
                    objectName: "pondBanner"
                    visible: card.pond !== null && card.pond.statusBanner.length > 0
                    width: parent.width
                    height: bannerText.implicitHeight + 16
                    radius: 8
                    color: StudioColors.withOpacity(StudioColors.accentBlue, 0.16)
                    Text {
                        id: bannerText
                        x: 12
                        width: parent.width - 24
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.pond ? card.pond.statusBanner : ""
                        font.family: StudioColors.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: StudioColors.white(0.92)
                        wrapMode: Text.Wrap
                    }
                }

                // Adoption: the starter fry and one card per shop species.
                Column {
                    width: parent.width
                    spacing: 10
                    RowLayout {
                        width: parent.width
                        spacing: 12
                        Text {
                            Layout.fillWidth: true
                            text: card.text("pond.adoptSectionTitle")
                            font.family: StudioColors.fontFamily
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: "white"
                            elide: Text.ElideRight
                        }
                        MacGlassButton {
                            objectName: "pondStarterFryButton"
                            title: card.text("pond.adoptStarterFryButton")
                            isDisabled: !card.pond || !card.pond.canAdoptStarterFry
                            onClicked: card.vm.requestPondAdopt(1)
                        }
                    }
                    Grid {
                        id: speciesGrid
                        width: parent.width
                        columns: 3
                        columnSpacing: 12
                        rowSpacing: 12
                        readonly property real cellWidth: Math.max(10, (width - 2 * columnSpacing) / 3)
                        Repeater {
                            model: card.pond ? card.pond.shopSpecies : null
                            PondShopSpeciesCard {
                                objectName: "pondSpeciesCard_" + speciesCode
                                width: speciesGrid.cellWidth
                                isFull: card.pond !== null && card.pond.isFull
                                sheet: card
                            }
                        }
                    }
                }

                // The roster.
                Column {
                    width: parent.width
                    spacing: 8
                    RowLayout {
                        width: parent.width
                        height: 28
                        spacing: 8
                        Text {
                            objectName: "pondRosterTitle"
                            Layout.fillWidth: true
                            text: {
                                card.vm.activeLanguage
                                return card.vm.pondRosterTitleText(card.pond ? card.pond.fishes.count : 0)
                            }
                            font.family: StudioColors.fontFamily
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: "white"
                            elide: Text.ElideRight
                        }
                        Text {
                            id: resetButton
                            objectName: "pondResetButton"
                            visible: !card.showPondResetConfirm
                            leftPadding: 8
                            rightPadding: 8
                            topPadding: 4
                            bottomPadding: 4
                            text: card.text("pond.resetPondButton")
                            font.family: StudioColors.fontFamily
                            font.pixelSize: 12
                            color: StudioColors.white(resetArea.containsMouse ? 0.7 : 0.45)
                            Accessible.role: Accessible.Button
                            Accessible.name: text
                            Accessible.onPressAction: card.showPondResetConfirm = true
                            MouseArea {
                                id: resetArea
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: card.showPondResetConfirm = true
                            }
                        }
                        Row {
                            objectName: "pondResetConfirmRow"
                            visible: card.showPondResetConfirm
                            spacing: 6
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: card.text("pond.resetConfirmPrompt")
                                font.family: StudioColors.fontFamily
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                color: StudioColors.make(255, 159, 10)
                            }
                            Rectangle {
                                objectName: "pondResetConfirmButton"
                                anchors.verticalCenter: parent.verticalCenter
                                width: confirmLabel.implicitWidth + 20
                                height: 22
                                radius: 6
                                color: confirmArea.pressed ? StudioColors.make(214, 44, 36)
                                     : confirmArea.containsMouse ? StudioColors.make(255, 82, 72) : StudioColors.make(255, 59, 48)
                                Accessible.role: Accessible.Button
                                Accessible.name: confirmLabel.text
                                Accessible.onPressAction: confirmReset()
                                function confirmReset() {
                                    card.showPondResetConfirm = false
                                    card.vm.requestPondReset()
                                }
                                Text {
                                    id: confirmLabel
                                    anchors.centerIn: parent
                                    text: card.text("pond.resetConfirmExecute")
                                    font.family: StudioColors.fontFamily
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                    color: "white"
                                }
                                MouseArea {
                                    id: confirmArea
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    onClicked: parent.confirmReset()
                                }
                            }
                            MacGlassButton {
                                objectName: "pondResetCancelButton"
                                anchors.verticalCenter: parent.verticalCenter
                                isGhost: true
                                title: card.text("pond.cancelButton")
                                onClicked: card.showPondResetConfirm = false
                            }
                        }
                    }
                    MacGlassGroup {
                        objectName: "pondRosterGroup"
                        width: parent.width
                        Repeater {
                            model: card.pond ? card.pond.fishes : null
                            Column {
                                id: rosterRow
                                required property int index
                                required property string fishId
                                required property string customName
                                required property string displayTitle
                                required property string stageLabel
                                required property real lengthCm
                                required property real generation
                                required property real mealsCount
                                required property real speciesCode
                                required property bool isLocked
                                required property real sellPriceCoins
                                required property bool isReleasable
                                width: parent ? parent.width : 0
                                MacInsetDivider {
                                    visible: rosterRow.index > 0
                                }
                                PondFishRow {
                                    objectName: "pondFishRow_" + rosterRow.fishId
                                    fishId: rosterRow.fishId
                                    customName: rosterRow.customName
                                    displayTitle: rosterRow.displayTitle
                                    stageLabel: rosterRow.stageLabel
                                    lengthCm: rosterRow.lengthCm
                                    generation: rosterRow.generation
                                    mealsCount: rosterRow.mealsCount
                                    speciesCode: rosterRow.speciesCode
                                    isLocked: rosterRow.isLocked
                                    sellPriceCoins: rosterRow.sellPriceCoins
                                    isReleasable: rosterRow.isReleasable
                                    sheet: card
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "transparent"
        border.width: 1
        border.color: StudioColors.strokeStrong
    }
}
