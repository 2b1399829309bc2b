import QtQuick
import QtQuick.Layouts
import Nimbrel.Kit
import Nimbrel.Model

// The general settings' rows: language, launch at login (with the approval hint while the system
// waits for one), desktop clock, quality, battery policy and display sleep. Every control shows the
// view model's value and reports a change through its vm.request… call.
//   vm; texts: the active language's texts
Column {
    id: group
    property StudioViewModel vm
    property var texts: ({})

    width: parent ? parent.width : 0

    function text(key) {
        const value = texts[key]
        return value === undefined ? "" : value
    }

    SettingsFormRow {
        objectName: "languageRow"
        title: group.text("settings.languageLabel")
        control: MacGlassPopupMenu {
            objectName: "languageMenu"
            minWidth: 196
            maxWidth: 280
            currentTitle: {
                group.vm.activeLanguage
                group.vm.appLanguagePref
                return group.vm.languageMenuTitle()
            }
            items: {
                group.vm.activeLanguage
                return group.vm.languageMenuItems()
            }
            onTriggered: index => group.vm.requestSetAppLanguage(items[index].value)
        }
    }
    MacInsetDivider {}
    SettingsFormRow {
        objectName: "launchAtLoginRow"
        title: group.text("settings.launchAtLoginLabel")
        control: ModelBoundSwitch {
            objectName: "launchAtLoginSwitch"
            label: group.text("settings.launchAtLoginLabel")
            modelValue: group.vm.launchAtLogin
            onRequested: on => group.vm.requestSetLaunchAtLogin(on)
        }
        Component.onCompleted: group.vm.refreshLaunchAtLoginApproval()
    }
    MacSubRow {
        id: approvalHint
        objectName: "loginItemsApprovalHint"
        visible: group.vm.launchAtLoginRequiresApproval
        showTopBorder: true
        topPadding: 9
        RowLayout {
            width: approvalHint.availableWidth
            spacing: 6
            StudioSymbol {
                name: "exclamationmark.triangle.fill"
                size: 11.5
                color: StudioColors.make(255, 159, 10)
            }
            Text {
                Layout.fillWidth: true
                text: group.text("settings.launchAtLoginApprovalHint")
                font.family: StudioColors.fontFamily
                font.pixelSize: 12
                color: StudioColors.white(0.82)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            MacGlassButton {
                objectName: "openLoginItemsButton"
                Layout.leftMargin: 8
                title: group.text("settings.openLoginItemsButton")
                onClicked: group.vm.requestOpenLoginItemsSettings()
            }
        }
    }
    MacInsetDivider {}
    SettingsFormRow {
        objectName: "gnomeShellExtensionRow"
        visible: group.vm.gnomeShellExtensionOffered
        title: group.text("settings.gnomeExtensionLabel")
        control: ModelBoundSwitch {
            objectName: "gnomeShellExtensionSwitch"
            label: group.text("settings.gnomeExtensionLabel")
            modelValue: group.vm.gnomeShellExtensionOn
            onRequested: on => group.vm.requestSetGnomeShellExtension(on)
        }
    }
    MacSubRow {
        id: gnomeShellExtensionHint
        objectName: "gnomeShellExtensionHint"
        visible: group.vm.gnomeShellExtensionOffered
        showTopBorder: true
        topPadding: 9
        Text {
            width: gnomeShellExtensionHint.availableWidth
            text: group.text("settings.gnomeExtensionHint")
            font.family: StudioColors.fontFamily
            font.pixelSize: 12
            color: StudioColors.white(0.82)
            wrapMode: Text.WordWrap
        }
    }
    MacInsetDivider {
        visible: group.vm.gnomeShellExtensionOffered
    }
    SettingsFormRow {
        objectName: "desktopClockRow"
        title: group.text("settings.desktopClockLabel")
        control: ModelBoundSwitch {
            objectName: "desktopClockSwitch"
            label: group.text("settings.desktopClockLabel")
            modelValue: group.vm.desktopClockEnabled
            onRequested: on => group.vm.requestUpdateBool("desktopClockEnabled", on)
        }
    }
    MacInsetDivider {}
    SettingsFormRow {
        objectName: "qualityRow"
        title: group.text("settings.qualityLabel")
        // The engine picked eco itself: say why.
        subtitle: group.vm.qualityTierReason === "softwareRenderer"
                  ? group.text("settings.qualitySoftwareRendering") : ""
        control: MacSegmentedControl {
            objectName: "qualityControl"
            options: [
                { value: "ultra4k", label: group.text("settings.qualityUltra4K") },
                { value: "balanced", label: group.text("settings.qualityBalanced") },
                { value: "eco", label: group.text("settings.qualityEco") }
            ]
            selection: group.vm.qualityTier
            onSelected: value => group.vm.requestSetQuality(value)
        }
    }
    MacInsetDivider {}
    SettingsFormRow {
        objectName: "batteryPolicyRow"
        title: group.text("settings.batteryPolicyLabel")
        control: MacSegmentedControl {
            objectName: "batteryPolicyControl"
            options: [
                { value: 0, label: group.text("settings.batteryKeepFull") },
                { value: 1, label: group.text("settings.batteryAutoEco") },
                { value: 2, label: group.text("settings.batteryEcoAndMute") }
            ]
            selection: group.vm.batterySaverPolicy
            onSelected: value => group.vm.requestSetBatterySaverPolicy(value)
        }
    }
    MacInsetDivider {}
    SettingsFormRow {
        objectName: "preventSleepRow"
        title: group.text("settings.preventSleepLabel")
        control: MacSegmentedControl {
            objectName: "preventSleepControl"
            options: [
                { value: 0, label: group.text("settings.sleepSystemDefault") },
                { value: 1, label: group.text("settings.sleepDuringSaver") },
                { value: 2, label: group.text("settings.sleepAlwaysAwake") }
            ]
            selection: group.vm.preventSleepMode
            onSelected: value => group.vm.requestSetSleepPolicy(value)
        }
    }
}
