import QtQuick
import Nimbrel.Kit
import Nimbrel.Model

// The settings tab: the displays (while the engine reports any), then the general, screen-saver and
// about groups, 26 apart.
//   vm, texts, root (the root view)
Column {
    id: tab
    property StudioViewModel vm
    property var texts: ({})
    property var root

    spacing: 26

    // The monitors section stands first.
    MonitorsSection { width: tab.width; vm: tab.vm; texts: tab.texts; visible: tab.vm.displayBackdrops.length > 0 }

    MacGlassGroup {
        objectName: "generalSettingsGroup"
        width: tab.width
        label: tab.texts["settings.generalGroupTitle"] || ""
        GeneralSettingsGroup {
            vm: tab.vm
            texts: tab.texts
        }
    }
    MacGlassGroup {
        objectName: "saverSettingsGroup"
        width: tab.width
        label: tab.texts["settings.saverGroupTitle"] || ""
        SaverSettingsGroup {
            vm: tab.vm
            texts: tab.texts
        }
    }
    MacGlassGroup {
        objectName: "aboutSettingsGroup"
        width: tab.width
        label: tab.texts["settings.aboutDirectGroupTitle"] || ""
        AboutSettingsGroup {
            vm: tab.vm
            texts: tab.texts
            appIconAvailable: tab.root ? tab.root.appIconAvailable : false
        }
    }
}
