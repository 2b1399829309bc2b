// Its components are loaded by Loaders, which cannot load bound components: their reads of this
// file's ids are marked for qmllint instead.
import QtQuick
import QtQuick.Layouts
import Nimbrel.Kit

// One fish of the pond's roster: its sprite, name line (or the name field while it is renamed),
// generation and meals, and its summon, lock and release buttons.
//   the fish's fields; sheet: the pond sheet (texts, rename state, vm)
MacFormRow {
    id: fishRow
    property string fishId
    property string customName
    property string displayTitle
    property string stageLabel
    property real lengthCm
    property real generation
    property real mealsCount
    property real speciesCode
    property bool isLocked
    property real sellPriceCoins
    // The engine would release the fish now.
    property bool isReleasable
    property var sheet

    readonly property bool isRenaming: sheet.renamingFishId.length > 0 && sheet.renamingFishId === fishId
    readonly property var vm: sheet.vm

    verticalPadding: 8
    horizontalPadding: 14

    RowLayout {
        width: fishRow.availableWidth
        spacing: 10

        Rectangle {
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            radius: 7
            color: StudioColors.make(8, 13, 25)
            Image {
                anchors.centerIn: parent
                width: 28
                height: 28
                source: fishRow.sheet.spriteSource(fishRow.speciesCode)
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                smooth: true
                mipmap: true
            }
        }

        Column {
            id: texts
            Layout.fillWidth: true
            spacing: 2

            // The name line, or the name field while this fish is renamed.
            Row {
                id: nameLine
                visible: !fishRow.isRenaming
                width: parent.width
                spacing: 6
                Text {
                    objectName: "pondFishTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, Math.max(0, nameLine.width - stageText.width - editButton.width - 12))
                    text: fishRow.displayTitle
                    font.family: StudioColors.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: "white"
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    id: stageText
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, nameLine.width * 0.45)
                    text: {
                        fishRow.vm.activeLanguage
                        return fishRow.vm.pondStageAndLengthText(fishRow.stageLabel, fishRow.lengthCm)
                    }
                    font.family: StudioColors.fontFamily
                    font.pixelSize: 12
                    color: StudioColors.white(0.5)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Item {
                    id: editButton
                    objectName: "pondEditButton"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 22
                    height: 20
                    Accessible.role: Accessible.Button
                    Accessible.name: {
                        fishRow.vm.activeLanguage
                        return fishRow.vm.pondEditNicknameA11yText(fishRow.displayTitle)
                    }
                    Accessible.onPressAction: fishRow.sheet.startRenaming(fishRow.fishId, fishRow.customName)
                    StudioSymbol {
                        anchors.centerIn: parent
                        name: "pencil"
                        size: 10.5
                        color: StudioColors.white(editArea.containsMouse ? 0.75 : 0.42)
                    }
                    MouseArea {
                        id: editArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: fishRow.sheet.startRenaming(fishRow.fishId, fishRow.customName)
                    }
                }
            }
            Loader {
                active: fishRow.isRenaming
                visible: active
                sourceComponent: Row {
                    spacing: 6
                    Rectangle {
                        width: 125
                        height: 24
                        radius: 6
                        color: StudioColors.white(0.07)
                        border.width: 1
                        border.color: nameInput.activeFocus ? StudioColors.withOpacity(StudioColors.accentBlue, 0.85) : StudioColors.white(0.22)
                        TextInput {
                            id: nameInput
                            objectName: "pondNameField"
                            x: 7
                            width: parent.width - 14
                            anchors.verticalCenter: parent.verticalCenter
                            text: fishRow.sheet.renameDraftText // qmllint disable unqualified
                            onTextEdited: fishRow.sheet.renameDraftText = text // qmllint disable unqualified
                            onAccepted: fishRow.sheet.saveRename(fishRow.fishId) // qmllint disable unqualified
                            font.family: StudioColors.fontFamily
                            font.pixelSize: 12
                            color: "white"
                            selectionColor: StudioColors.withOpacity(StudioColors.accentBlue, 0.6)
                            selectByMouse: true
                            clip: true
                            Component.onCompleted: forceActiveFocus()
                        }
                        Text {
                            x: 7
                            width: parent.width - 14
                            anchors.verticalCenter: parent.verticalCenter
                            visible: nameInput.text.length === 0
                            text: fishRow.sheet.text("pond.nicknamePlaceholder") // qmllint disable unqualified
                            font: nameInput.font
                            color: StudioColors.white(0.35)
                            elide: Text.ElideRight
                        }
                    }
                    MacGlassButton {
                        objectName: "pondSaveButton"
                        title: fishRow.sheet.text("pond.saveButton") // qmllint disable unqualified
                        onClicked: fishRow.sheet.saveRename(fishRow.fishId) // qmllint disable unqualified
                    }
                }
            }
            Text {
                width: parent.width
                text: {
                    fishRow.vm.activeLanguage
                    return fishRow.vm.pondGenerationAndMealsText(fishRow.generation, fishRow.mealsCount)
                }
                font.family: StudioColors.fontFamily
                font.pixelSize: 11
                color: StudioColors.white(0.45)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }

        Row {
            spacing: 6
            MacGlassButton {
                objectName: "pondSummonButton"
                title: fishRow.sheet.text("pond.summonButton")
                onClicked: {
                    fishRow.vm.requestPondSummon(fishRow.fishId)
                    fishRow.vm.showToast(fishRow.sheet.text("toast.pondSummoned"))
                }
            }
            MacGlassButton {
                objectName: "pondLockButton"
                title: fishRow.sheet.text(fishRow.isLocked ? "pond.lockedButton" : "pond.lockButton")
                onClicked: fishRow.vm.requestPondToggleLock(fishRow.fishId)
            }
            MacGlassButton {
                objectName: "pondReleaseButton"
                title: {
                    if (fishRow.isLocked)
                        return fishRow.sheet.text("pond.keepProtectedButton")
                    fishRow.vm.activeLanguage
                    return fishRow.vm.pondReleaseButtonText(fishRow.sellPriceCoins)
                }
                isDisabled: !fishRow.isReleasable
                onClicked: fishRow.vm.requestPondSell(fishRow.fishId)
            }
        }
    }
}
