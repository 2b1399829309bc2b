import QtQuick

// The system tab's content: displays, general, screen saver and about groups.
//   vm, texts, root (the root view)
StudioTabPlaceholder {
    property var vm
    property var texts: ({})
    property Item root
    title: texts["toolbar.tabSystem"] || ""
    subtitle: vm ? vm.updateStatusText : ""
}
