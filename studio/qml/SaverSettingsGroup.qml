import QtQuick
import Nimbrel.Kit
import Nimbrel.Model

// The screen saver's rows: when it starts by itself, on which displays it runs, what the mouse does
// while it runs, and whether ambient sound plays only while it runs.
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
        objectName: "saverIdleStartRow"
        title: group.text("settings.saverAutoStartLabel")
        control: MacGlassPopupMenu {
            objectName: "saverIdleMenu"
            minWidth: 96
            maxWidth: 240
            currentTitle: {
                group.vm.activeLanguage
                return group.vm.saverIdleTitle(group.vm.autoSaverSeconds)
            }
            items: {
                group.vm.activeLanguage
                return group.vm.saverIdleMenuItems()
            }
            onTriggered: index => group.vm.requestSetSaverSeconds(items[index].value)
        }
    }
    MacInsetDivider {}
    SettingsFormRow {
        objectName: "saverTargetDisplayRow"
        title: group.text("settings.saverTargetDisplayLabel")
        control: MacGlassPopupMenu {
            objectName: "saverTargetDisplayMenu"
            minWidth: 162
            maxWidth: 240
            currentTitle: {
                group.vm.activeLanguage
                group.vm.displays
                group.vm.saverTargetDisplay
                return group.vm.saverTargetDisplayTitle()
            }
            items: {
                group.vm.activeLanguage
                group.vm.displays
                return group.vm.saverTargetDisplayMenuItems()
            }
            onTriggered: index => group.vm.requestSetSaverDisplay(items[index].value)
        }
    }
    MacInsetDivider {}
    SettingsFormRow {
        objectName: "saverMouseBehaviorRow"
        title: group.text("settings.saverMouseBehaviorLabel")
        control: MacSegmentedControl {
            objectName: "saverMouseBehaviorControl"
            options: [
                { value: true, label: group.text("settings.saverExitOnMoveOrClick") },
                { value: false, label: group.text("settings.saverAllowWaterTouch") }
            ]
            selection: group.vm.exitSaverOnClick
            onSelected: value => group.vm.requestSetExitOnClick(value)
        }
    }
    MacInsetDivider {}
    SettingsFormRow {
        objectName: "saverSoundOnlyRow"
        title: group.text("settings.saverSoundOnlyTitle")
        subtitle: group.text("settings.saverSoundOnlySubtitle")
        control: ModelBoundSwitch {
            objectName: "saverSoundOnlySwitch"
            label: group.text("settings.saverSoundOnlyTitle")
            modelValue: group.vm.soundOnlyInSaver
            onRequested: on => group.vm.requestUpdateBool("soundOnlyInSaver", on)
        }
    }
}
