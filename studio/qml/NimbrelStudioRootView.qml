// Its components are loaded by Loaders, which cannot load bound components: their reads of this
// file's ids are marked for qmllint instead.
import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbrel.Kit
import Nimbrel.Model

// The one view of the studio window: the theme's ambient backdrop, the toolbar above the scrolling
// tab content, the pond sheet over the content, the drop target for files and the toast.
//   vm: the view model (set by the window controller); appIconAvailable: for the toolbar's badge
// View state the tabs share: heroSceneSlot ("primary" or "secondary", the browse tab's hero),
// showMixerResetConfirm (the mixer tab's reset confirmation), sheetCardFrame (the pond card's frame).
Item {
    id: rootView
    required property StudioViewModel vm
    property bool appIconAvailable: false

    property bool isDropTargeted: false
    property string heroSceneSlot: "primary"
    property rect sheetCardFrame: SheetCardFramePreferenceKey.defaultValue
    property bool showMixerResetConfirm: false
    // True while a sheet covers the content; live previews stay inactive meanwhile.
    readonly property bool isAnySheetPresented: vm.showPondSheet
    // Set by the browse tab while the pointer is on one of its theme cards (which may run a live
    // scene of its own or lift).
    property bool themeCardHovered: false
    // While the browse tab's hero is the only thing that moves, the window's other content is drawn
    // once into one picture and the hero is drawn over it (in heroHost): a frame of the hero's live
    // scene then draws that picture, not every card, glow and text under it again.
    readonly property bool heroOverContent: firstFrameShown && vm.selectedTab === 0 && !isAnySheetPresented
                                            && !themeCardHovered
    // The hero's host, over the content's picture, with the content area's place and clipping.
    readonly property Item heroHost: heroHostItem
    readonly property real scrollerContentY: scroller.contentY
    readonly property var texts: vm.texts

    anchors.fill: parent

    Binding {
        target: StudioKitTexts
        property: "texts"
        value: rootView.texts
    }
    Binding {
        target: StudioColors
        property: "fontFamily"
        value: rootView.vm.fontFamily
    }
    Binding {
        target: StudioKitTexts
        property: "percentSuffix"
        value: {
            rootView.vm.activeLanguage
            return rootView.vm.percentLabel(0).slice(1)
        }
    }

    // Offscreen layers (the content's top fade, the groups' rounded clipping) start after the first
    // frame is on screen; at the top of a tab neither changes what that frame shows.
    property bool firstFrameShown: false
    Binding {
        target: StudioKitWarmUp
        property: "layersAllowed"
        value: rootView.firstFrameShown
    }
    Connections {
        target: rootView.Window.window
        function onFrameSwapped() {
            rootView.firstFrameShown = true
        }
        enabled: !rootView.firstFrameShown
    }

    Item {
        id: staticContent
        objectName: "staticContent"
        anchors.fill: parent
        layer.enabled: rootView.heroOverContent

        StudioAmbientGlassCanvas {
            id: ambientCanvas
            anchors.fill: parent
            cartridge: rootView.vm.activeTheme
            // Its blurred picture fades in from the window's second frame on: the first frame never
            // waits for the picture, and its blur passes would cost that frame even while still clear.
            thumbnailSource: rootView.firstFrameShown ? rootView.vm.activeThemeThumbnailSource : ""
            presetIdx: rootView.vm.currentPresetIdx
        }

        Item {
            id: mainColumn
            anchors.fill: parent

            StudioToolbar {
                id: toolbar
                objectName: "toolbar"
                z: 50
                width: parent.width
                vm: rootView.vm
                // The icon, a masked and mipmapped picture whose shaders are built when first drawn,
                // shows from the window's second frame on (the first shows the badge's gradient).
                appIconAvailable: rootView.appIconAvailable && rootView.firstFrameShown
            }

            Item {
                id: contentArea
                objectName: "contentArea"
                y: toolbar.height
                width: parent.width
                height: parent.height - toolbar.height
                clip: true

                // The scroller, drawn straight into the window: nothing is drawn again with it when its
                // content changes (a live preview's frame) but what changed.
                Item {
                    id: scrollerLayer
                    anchors.fill: parent
                    visible: !blur.visible

                    Flickable {
                        id: scroller
                        objectName: "scroller"
                        anchors.fill: parent
                        contentWidth: width
                        contentHeight: tabContent.height + 18 + 28
                        boundsBehavior: Flickable.StopAtBounds
                        enabled: !rootView.isAnySheetPresented
                        Accessible.ignored: rootView.isAnySheetPresented

                        Item {
                            id: tabContent
                            x: 24
                            y: 18
                            width: scroller.width - 48
                            height: branch.item ? branch.height : 0
                            Loader {
                                id: branch
                                width: parent.width
                                sourceComponent: rootView.vm.selectedTab === 0 ? browseBranch
                                               : rootView.vm.selectedTab === 1 ? mixerBranch : settingsBranch
                            }
                        }
                    }
                }

                ScrollerTopFade {
                    id: topFade
                    objectName: "scrollerTopFade"
                    z: 1
                    visible: rootView.firstFrameShown
                    width: parent.width
                }

                FastBlur {
                    id: blur
                    anchors.fill: scrollerLayer
                    source: scrollerLayer
                    radius: rootView.isAnySheetPresented ? 10 : 0
                    visible: radius > 0
                    Behavior on radius { NumberAnimation { duration: 160; easing.type: Easing.OutQuad } }
                }

                Loader {
                    id: pondSheetLayer
                    objectName: "pondSheetLayer"
                    anchors.fill: parent
                    z: 40
                    active: rootView.vm.showPondSheet || opacity > 0
                    opacity: rootView.vm.showPondSheet ? 1 : 0
                    scale: rootView.vm.showPondSheet ? 1 : 0.98
                    enabled: rootView.vm.showPondSheet
                    Behavior on opacity { NumberAnimation { duration: 160; easing.type: Easing.OutQuad } }
                    Behavior on scale { NumberAnimation { duration: 160; easing.type: Easing.OutQuad } }
                    // Its types load when the sheet is first shown, not with the window.
                    Component.onCompleted: setSource(Qt.resolvedUrl("PondSheetOverlay.qml"), {root: rootView})
                    onActiveChanged: if (!active) rootView.sheetCardFrame = SheetCardFramePreferenceKey.defaultValue
                }
            }
        }
    }

    // The hero while it is drawn over the content's picture: in the content area's place, clipped as
    // the scroller clips it. Wheel turns over it scroll the content, as they do over the scroller.
    Item {
        id: heroHostItem
        objectName: "heroHost"
        y: contentArea.y
        width: contentArea.width
        height: contentArea.height
        clip: true
        visible: rootView.heroOverContent
        WheelHandler {
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            // As far as the scroller goes for a turn: the desktop's lines per notch, 24 points each.
            onWheel: event => rootView.scrollContentBy(
                         event.pixelDelta.y !== 0 ? event.pixelDelta.y
                                                  : event.angleDelta.y / 120 * Qt.styleHints.wheelScrollLines * 24)
        }
    }
    // The top fade over the hero there.
    ScrollerTopFade {
        y: contentArea.y
        visible: rootView.heroOverContent && rootView.scrollerContentY > 0
        width: contentArea.width
    }
    function scrollContentBy(dy) {
        const bottom = Math.max(0, scroller.contentHeight - scroller.height)
        scroller.contentY = Math.min(bottom, Math.max(0, scroller.contentY - dy))
    }

    // The scroller fades out over its top 16 points under the toolbar: the window's backdrop is laid
    // over it there, opaque at the top edge and clear 16 points down. Only this strip is a layer, and
    // its picture changes only with the backdrop's. At the top of a tab it shows the backdrop over
    // itself, so it waits for the first frame.
    component ScrollerTopFade: ShaderEffectSource {
        id: fade
        height: 16
        sourceItem: ambientCanvas // qmllint disable unqualified
        sourceRect: Qt.rect(0, contentArea.y, width, height) // qmllint disable unqualified
        layer.enabled: true
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: fade.width // qmllint disable unqualified
                height: fade.height // qmllint disable unqualified
                gradient: Gradient {
                    GradientStop { position: 0; color: "black" }
                    GradientStop { position: 0.5; color: Qt.rgba(0, 0, 0, 0.35) }
                    GradientStop { position: 1; color: "transparent" }
                }
            }
        }
    }

    // A tab view loaded from its file when the tab is first shown: its types load then, not with
    // this view, whose first frame shows the browse tab.
    component LazyTabView: Loader {
        id: lazyTab
        required property url view
        property StudioViewModel vm
        property var texts: ({})
        property var root
        Component.onCompleted: setSource(view, {vm: vm, texts: texts, root: root})
        Binding {
            target: lazyTab.item
            property: "texts"
            value: lazyTab.texts
            when: lazyTab.item !== null
        }
    }

    Component {
        id: browseBranch
        Column {
            spacing: 22
            BrowseTabView {
                width: parent.width
                vm: rootView.vm // qmllint disable unqualified
                texts: rootView.texts // qmllint disable unqualified
                root: rootView // qmllint disable unqualified
            }
        }
    }
    Component {
        id: mixerBranch
        Column {
            spacing: 26
            LazyTabView {
                view: "MixerTabView.qml"
                width: parent.width
                vm: rootView.vm // qmllint disable unqualified
                texts: rootView.texts // qmllint disable unqualified
                root: rootView // qmllint disable unqualified
            }
        }
    }
    Component {
        id: settingsBranch
        Column {
            spacing: 26
            LazyTabView {
                view: "SettingsTabView.qml"
                width: parent.width
                vm: rootView.vm // qmllint disable unqualified
                texts: rootView.texts // qmllint disable unqualified
                root: rootView // qmllint disable unqualified
            }
        }
    }

    DropArea {
        id: dropTarget
        objectName: "dropTarget"
        anchors.fill: parent
        // Under the content, so that the drop targets inside a tab take their own drops first.
        z: -1
        keys: ["text/uri-list"]
        onEntered: drag => {
            rootView.isDropTargeted = drag.hasUrls && !rootView.fileDropTargetAt(drag.x, drag.y)
            if (!rootView.isDropTargeted)
                drag.accepted = false
        }
        // Over a view that takes file drops itself the drag is left to that view.
        onPositionChanged: drag => {
            if (rootView.fileDropTargetAt(drag.x, drag.y)) {
                rootView.isDropTargeted = false
                drag.accepted = false
            }
        }
        onExited: rootView.isDropTargeted = false
        onDropped: drop => {
            rootView.isDropTargeted = false
            rootView.handleFileDrop(drop.urls)
            drop.acceptProposedAction()
        }
    }

    // The shown item under a point of the window that takes file drops itself (its acceptsFileDrops
    // is true), searched from the top of the content down; null when there is none.
    function fileDropTargetAt(x, y) {
        return fileDropTargetIn(mainColumn, mapToItem(mainColumn, x, y))
    }
    function fileDropTargetIn(item, point) {
        const children = item.children
        for (let i = children.length - 1; i >= 0; --i) {
            const child = children[i]
            if (!child.visible || !child.enabled)
                continue
            const p = item.mapToItem(child, point.x, point.y)
            const inside = p.x >= 0 && p.y >= 0 && p.x < child.width && p.y < child.height
            if (inside && child.acceptsFileDrops === true)
                return child
            if (inside || !child.clip) {
                const found = fileDropTargetIn(child, p)
                if (found)
                    return found
            }
        }
        return null
    }

    // Hands dropped files to the shell: all of them at once when it takes several, else the first.
    function handleFileDrop(urls) {
        if (!urls || urls.length === 0)
            return false
        rootView.vm.deliverDroppedURLs(urls)
        return true
    }

    DropOverlay {
        objectName: "dropOverlay"
        anchors.fill: parent
        visible: rootView.isDropTargeted
        faint: rootView.vm.selectedTab === 2
        prompt: rootView.texts["toolbar.dropOverlayDirect"] || ""
    }

    ToastOverlay {
        anchors.fill: parent
        message: rootView.vm.toastMessage
    }

    WindowResizeEdges {
        anchors.fill: parent
        z: 100
    }
}
