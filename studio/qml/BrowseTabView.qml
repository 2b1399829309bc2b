import QtQuick

// The browse tab's content. Reads and writes the root view's heroSceneSlot; keeps live previews
// inactive while a sheet is shown or another tab is selected.
//   vm, texts, root (the root view)
StudioTabPlaceholder {
    property var vm
    property var texts: ({})
    property Item root
    title: texts["toolbar.tabBrowse"] || ""
    subtitle: vm && vm.activeTheme.displayTitle ? vm.activeTheme.displayTitle : ""
}
