import QtQuick

// The mixer tab's content. Reads and writes the root view's showMixerResetConfirm.
//   vm, texts, root (the root view)
StudioTabPlaceholder {
    property var vm
    property var texts: ({})
    property Item root
    title: texts["toolbar.tabMixer"] || ""
    subtitle: vm && vm.activeTheme.displayTitle ? vm.activeTheme.displayTitle : ""
}
