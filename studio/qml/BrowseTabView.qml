// Its components are loaded by Loaders, which cannot load bound components: their reads of this
// file's ids are marked for qmllint instead.
import QtQuick
import Nimbrel.Model

// The browse tab: the hero of the previewed theme (absent without any theme), then the installed
// themes. Reads and writes the root view's heroSceneSlot; its live previews run only while this tab
// is selected and no sheet is shown.
//   vm, texts, root (the root view)
Column {
    id: tab
    property StudioViewModel vm
    readonly property studioTheme previewedThemeValues: vm.previewedTheme
    property var texts: ({})
    property var root

    spacing: 22

    Loader {
        id: heroLoader
        objectName: "heroSlot"
        width: parent.width
        active: tab.previewedThemeValues.id !== ""
        visible: active
        sourceComponent: BrowseHeroCard {
            id: heroCard
            objectName: "browseHeroCard"
            // Over the content's picture while nothing else moves, else in its place in the tab.
            readonly property bool hosted: tab.root.heroOverContent // qmllint disable unqualified
            readonly property point hostedPosition: {
                tab.root.scrollerContentY // qmllint disable unqualified
                heroLoader.y // qmllint disable unqualified
                heroLoader.width // qmllint disable unqualified
                return heroCard.hosted ? heroLoader.mapToItem(tab.root.heroHost, 0, 0) // qmllint disable unqualified
                                       : Qt.point(0, 0)
            }
            parent: hosted ? tab.root.heroHost : heroLoader // qmllint disable unqualified
            x: hostedPosition.x
            y: hostedPosition.y
            shadowHost: hosted ? heroLoader : null // qmllint disable unqualified
            width: heroLoader.width // qmllint disable unqualified
            vm: tab.vm // qmllint disable unqualified
            texts: tab.texts // qmllint disable unqualified
            root: tab.root // qmllint disable unqualified
            theme: tab.vm.previewedTheme // qmllint disable unqualified
        }
    }
    InstalledThemesSection {
        width: parent.width
        vm: tab.vm
        texts: tab.texts
        root: tab.root
    }
}
