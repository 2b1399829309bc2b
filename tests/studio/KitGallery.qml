import QtQuick
import Nimbrel.Kit

// Every control of the glass kit in its states, with texts of one language (for looking at the kit).
Rectangle {
    id: gallery
    property var texts: ({})
    function t(key) { return texts[key] || key }

    width: 1260
    height: 860
    color: StudioColors.windowBackground

    component Caption: Text {
        font.family: StudioColors.fontFamily
        font.pixelSize: 11
        color: StudioColors.textMuted
    }

    Row {
        x: 24
        y: 24
        spacing: 28

        Column {
            width: 640
            spacing: 18

            Caption { text: "StudioToolbarButtonStyle: idle, hovered, pressed" }
            Row {
                spacing: 10
                Repeater {
                    model: [[false, false], [true, false], [false, true]]
                    StudioToolbarButtonStyle {
                        required property var modelData
                        isHovered: modelData[0]
                        isPressed: modelData[1]
                        Row {
                            height: parent.height
                            spacing: 5
                            StudioSymbol { anchors.verticalCenter: parent.verticalCenter; name: "play.fill"; size: 9; color: "white" }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: gallery.t("toolbar.previewSaver")
                                font.family: StudioColors.fontFamily; font.pixelSize: 12; font.weight: Font.Medium
                                color: "white"
                            }
                        }
                    }
                }
            }

            Caption { text: "StudioGlassButtonStyle: normal, ghost, active, disabled × idle, hovered, pressed" }
            Column {
                spacing: 8
                Repeater {
                    model: [{ghost: false, active: false, disabled: false}, {ghost: true, active: false, disabled: false},
                            {ghost: false, active: true, disabled: false}, {ghost: false, active: false, disabled: true}]
                    Row {
                        id: variantRow
                        required property var modelData
                        spacing: 10
                        Repeater {
                            model: [[false, false], [true, false], [false, true]]
                            StudioGlassButtonStyle {
                                id: glassStyle
                                required property var modelData
                                isGhost: variantRow.modelData.ghost
                                isActive: variantRow.modelData.active
                                isDisabled: variantRow.modelData.disabled
                                isHovered: modelData[0]
                                isPressed: modelData[1]
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: gallery.t("settings.checkUpdatesButton")
                                    font.family: StudioColors.fontFamily; font.pixelSize: 12; font.weight: Font.Medium
                                    color: glassStyle.labelColor
                                }
                            }
                        }
                    }
                }
            }

            Caption { text: "MacGlassButton with symbol, ToolbarGlassButton icon only" }
            Row {
                spacing: 10
                MacGlassButton { title: gallery.t("settings.logsFolderButton"); systemIcon: "tray.and.arrow.down.fill" }
                MacGlassButton { title: gallery.t("settings.openLoginItemsButton"); isActive: true }
                ToolbarGlassButton { systemIcon: "play.fill" }
            }

            Caption { text: "StudioTabButtonStyle: active, idle, hovered, pressed (on the toolbar's well)" }
            Rectangle {
                width: tabRow.width + 6
                height: tabRow.height + 6
                radius: 8
                color: StudioColors.well
                border.width: 1
                border.color: StudioColors.white(0.07)
                Row {
                    id: tabRow
                    x: 3
                    y: 3
                    spacing: 2
                    StudioTabButtonStyle { text: gallery.t("toolbar.tabBrowse"); active: true }
                    StudioTabButtonStyle { text: gallery.t("toolbar.tabMixer") }
                    StudioTabButtonStyle { text: gallery.t("toolbar.tabSystem"); isHovered: true }
                    StudioTabButtonStyle { text: gallery.t("toolbar.tabBrowse"); isPressed: true }
                }
            }

            Caption { text: "MacSegmentedControl, StudioSegmentButtonStyle hovered and pressed" }
            Row {
                spacing: 10
                MacSegmentedControl {
                    options: [{value: "ultra4k", label: gallery.t("settings.qualityUltra4K")},
                              {value: "balanced", label: gallery.t("settings.qualityBalanced")},
                              {value: "eco", label: gallery.t("settings.qualityEco")}]
                    selection: "balanced"
                }
                StudioSegmentButtonStyle { text: gallery.t("settings.qualityEco"); isHovered: true }
                StudioSegmentButtonStyle { text: gallery.t("settings.qualityEco"); isPressed: true }
            }

            Caption { text: "MacGlassPopupMenu: short title (min 112), long title (max 240, cut)" }
            Row {
                spacing: 10
                MacGlassPopupMenu { currentTitle: gallery.t("settings.saverIdleNever"); items: [{title: "1", checked: true}] }
                MacGlassPopupMenu { currentTitle: gallery.t("settings.saverSoundOnlySubtitle") + " " + gallery.t("settings.crashReportSubtitle") }
            }

            Caption { text: "MacChoiceChip: selected, idle; FlowChipScrollRow that overflows" }
            FlowChipScrollRow {
                width: 540
                MacChoiceChip { title: gallery.t("settings.batteryKeepFull"); selected: true }
                MacChoiceChip { title: gallery.t("settings.batteryAutoEco") }
                MacChoiceChip { title: gallery.t("settings.batteryEcoAndMute") }
                MacChoiceChip { title: gallery.t("settings.sleepSystemDefault") }
                MacChoiceChip { title: gallery.t("settings.sleepDuringSaver") }
                MacChoiceChip { title: gallery.t("settings.sleepAlwaysAwake") }
            }

            Caption { text: "PlayerTransportButton: secondary, primary, secondary" }
            Row {
                spacing: 10
                PlayerTransportButton { systemIcon: "backward.fill"; anchors.verticalCenter: parent.verticalCenter }
                PlayerTransportButton { systemIcon: "play.fill"; isPrimary: true }
                PlayerTransportButton { systemIcon: "pause.fill"; isPrimary: true }
                PlayerTransportButton { systemIcon: "forward.fill"; anchors.verticalCenter: parent.verticalCenter }
            }
        }

        Column {
            width: 540
            spacing: 18

            MacGlassGroup {
                width: parent.width
                label: gallery.t("settings.generalGroupTitle")
                MacFormRow {
                    id: clockRow
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: clockRow.availableWidth - clockSwitch.width - 16
                        text: gallery.t("settings.desktopClockLabel")
                        font.family: StudioColors.fontFamily; font.pixelSize: 13; color: StudioColors.textPrimary
                        elide: Text.ElideRight
                    }
                    MacGlassSwitch { id: clockSwitch; anchors.verticalCenter: parent.verticalCenter; isOn: true }
                }
                MacInsetDivider {}
                MacFormRow {
                    id: loginRow
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: loginRow.availableWidth - loginSwitch.width - 16
                        text: gallery.t("settings.launchAtLoginLabel")
                        font.family: StudioColors.fontFamily; font.pixelSize: 13; color: StudioColors.textPrimary
                        elide: Text.ElideRight
                    }
                    MacGlassSwitch { id: loginSwitch; anchors.verticalCenter: parent.verticalCenter; leadingCaption: gallery.t("toolbar.a11ySwitchOff") }
                }
                MacSubRow {
                    showTopBorder: true
                    topPadding: 9
                    Text {
                        text: gallery.t("settings.launchAtLoginApprovalHint")
                        width: 440
                        wrapMode: Text.WordWrap
                        font.family: StudioColors.fontFamily; font.pixelSize: 11; color: StudioColors.textMuted
                    }
                }
                MacInsetDivider {}
                MacFormRow {
                    id: qualityRow
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: qualityRow.availableWidth - languageMenu.width - 16
                        text: gallery.t("settings.languageLabel")
                        font.family: StudioColors.fontFamily; font.pixelSize: 13; color: StudioColors.textPrimary
                        elide: Text.ElideRight
                    }
                    MacGlassPopupMenu { id: languageMenu; anchors.verticalCenter: parent.verticalCenter; currentTitle: "日本語"; minWidth: 196; maxWidth: 280 }
                }
            }

            MacGlassGroup {
                width: parent.width
                label: gallery.t("settings.saverGroupTitle")
                MacFormRow {
                    id: volumeRow
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 150
                        text: gallery.t("settings.saverSoundOnlyTitle")
                        font.family: StudioColors.fontFamily; font.pixelSize: 13; color: StudioColors.textPrimary
                        elide: Text.ElideRight
                    }
                    MacGlassSlider { anchors.verticalCenter: parent.verticalCenter; width: volumeRow.availableWidth - 166; value: 0.7 }
                }
                MacSubGrid {
                    leftContent: MacGlassSlider { width: 200; value: 0.46; centerValue: 0.46 }
                    rightContent: MacGlassSlider { width: 200; value: 0.2; centerValue: 0.5 }
                }
                MacSubRow {
                    topPadding: 0
                    FlowChipScrollRow {
                        width: 460
                        MacChoiceChip { title: gallery.t("settings.saverAllDisplays"); selected: true }
                        MacChoiceChip { title: gallery.t("settings.saverExitOnMoveOrClick") }
                        MacChoiceChip { title: gallery.t("settings.saverAllowWaterTouch") }
                    }
                }
            }

            MacGlassGroup {
                width: parent.width
                MacFormRow {
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: gallery.t("settings.autoCheckUpdatesLabel")
                        font.family: StudioColors.fontFamily; font.pixelSize: 13; color: StudioColors.textPrimary
                    }
                }
            }
        }
    }
}
