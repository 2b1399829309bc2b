// Its components are loaded by Loaders, which cannot load bound components: their reads of this
// file's ids are marked for qmllint instead.
import QtQuick
import Nimbrel.Kit
import Nimbrel.Model

// The mixer tab: the active theme's live tile, then its visual, sound and music groups. Parts that
// don't apply are left out, never disabled. Reads and writes the root view's showMixerResetConfirm.
//   vm, texts, root (the root view)
Column {
    id: tab
    property StudioViewModel vm
    property var texts: ({})
    property var root

    readonly property studioTheme theme: vm.activeTheme
    readonly property bool hasTheme: theme.id !== ""
    readonly property studioThemeControls controls: vm.themeControlLabels
    readonly property bool previewActive: vm.selectedTab === 1 && !root.isAnySheetPresented
    readonly property bool koiPondRowShown: hasTheme && theme.waterEnabled === true && theme.koiCount > 0
                                            && vm.pond.available
    readonly property bool visualGroupShown: (hasTheme && theme.presets.length > 0)
                                             || (controls.rainToggleLabel || "").length > 0
                                             || (controls.secondaryToggleLabel || "").length > 0
                                             || koiPondRowShown

    spacing: 26

    Loader {
        width: parent.width
        active: tab.hasTheme
        visible: active
        sourceComponent: MixerLiveTile {
            objectName: "mixerLiveTile"
            vm: tab.vm // qmllint disable unqualified
            texts: tab.texts // qmllint disable unqualified
            root: tab.root // qmllint disable unqualified
            theme: tab.theme // qmllint disable unqualified
            controls: tab.controls // qmllint disable unqualified
            previewActive: tab.previewActive // qmllint disable unqualified
        }
    }
    MixerVisualGroup {
        objectName: "mixerVisualGroup"
        width: parent.width
        visible: tab.visualGroupShown
        vm: tab.vm
        texts: tab.texts
        theme: tab.theme
        controls: tab.controls
        koiPondRowShown: tab.koiPondRowShown
    }
    MixerSoundGroup {
        objectName: "mixerSoundGroup"
        width: parent.width
        vm: tab.vm
        texts: tab.texts
        controls: tab.controls
    }
    MusicGroupView {
        objectName: "musicGroup"
        width: parent.width
        visible: tab.vm.soundEnabled
        vm: tab.vm
        texts: tab.texts
        controls: tab.controls
    }
}
