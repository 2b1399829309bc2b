pragma ComponentBehavior: Bound
import QtQuick
import Nimbrel.Kit
import Nimbrel.Model

// The studio's 58-point title row: window buttons, brand, tab bar and the saver preview button.
// At 880 points and wider the tab bar is centred on the whole row; narrower, the pieces share the row
// and the title "Nimbrel" shows down to 835 points. Empty parts drag the window; a double click zooms.
//   vm: the view model; appIconAvailable: the badge shows the program's icon
Item {
    id: toolbar
    property StudioViewModel vm
    property bool appIconAvailable: false

    readonly property var texts: vm ? vm.texts : ({})
    readonly property bool wide: width >= 880
    readonly property bool showsTitle: wide || width >= 835
    readonly property real padding: wide ? 22 : 18

    // Compact layout: free width beyond the pieces and the four 10-point gaps, shared by two spacers.
    readonly property real compactFree: width - 2 * padding - leading.width - tabBar.width - previewFull.implicitWidth - 40
    // Wide layout: room for the controls after the leading group and its spacer.
    readonly property real wideControlsRoom: width - 2 * padding - leading.width - 12 * 2 - 16
    readonly property bool controlsIconOnly: wide ? previewFull.implicitWidth > wideControlsRoom : compactFree < 12
    readonly property Item controls: controlsIconOnly ? previewIcon : previewFull
    readonly property real spacerWidth: Math.max(6, (width - 2 * padding - leading.width - tabBar.width - controls.width - 40) / 2)

    implicitHeight: 58
    height: 58

    // The drag region under everything: clicks on empty parts land here.
    MouseArea {
        id: dragRegion
        objectName: "toolbarDragRegion"
        anchors.fill: parent
        property point pressPoint
        property bool moving: false
        onPressed: mouse => {
            pressPoint = Qt.point(mouse.x, mouse.y)
            moving = false
        }
        onPositionChanged: mouse => {
            if (!moving && pressed && Math.hypot(mouse.x - pressPoint.x, mouse.y - pressPoint.y) >= 1) {
                moving = true
                if (Window.window)
                    Window.window.startSystemMove()
            }
        }
        onDoubleClicked: if (toolbar.vm) toolbar.vm.requestWindowZoom()
    }

    Row {
        id: leading
        x: toolbar.padding
        anchors.verticalCenter: parent.verticalCenter
        spacing: toolbar.wide ? 14 : 12
        MacTrafficLightsView {
            anchors.verticalCenter: parent.verticalCenter
            texts: toolbar.texts
            onCloseClicked: if (toolbar.vm) toolbar.vm.requestWindowClose()
            onMinimizeClicked: if (toolbar.vm) toolbar.vm.requestWindowMinimize()
            onZoomClicked: if (toolbar.vm) toolbar.vm.requestWindowZoom()
        }
        Row {
            id: brand
            objectName: "brand"
            anchors.verticalCenter: parent.verticalCenter
            spacing: toolbar.wide ? 7 : 6
            StudioBrandIconBadge {
                anchors.verticalCenter: parent.verticalCenter
                size: 19
                cornerRadius: 4.6
                hasIcon: toolbar.appIconAvailable
            }
            Text {
                objectName: "brandTitle"
                visible: toolbar.showsTitle
                anchors.verticalCenter: parent.verticalCenter
                text: "Nimbrel"
                font.family: StudioColors.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: StudioColors.white(0.94)
                maximumLineCount: 1
            }
            // Without the desktop's global menu the brand opens the main menu.
            StudioSymbol {
                objectName: "mainMenuChevron"
                visible: brandMenu.enabled
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.down"
                size: 8
                color: StudioColors.white(brandMenu.containsMouse ? 0.9 : 0.55)
            }
        }
    }
    MouseArea {
        id: brandMenu
        objectName: "mainMenuButton"
        enabled: toolbar.vm ? !toolbar.vm.globalMenuShown : false
        x: leading.x + brand.x - 4
        y: leading.y + brand.y - 4
        width: brand.width + 8
        height: brand.height + 8
        hoverEnabled: true
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: "Nimbrel"
        Accessible.onPressAction: open()
        function open() {
            const below = mapToGlobal(4, height)
            toolbar.vm.requestMainMenu(below.x, below.y)
        }
        onClicked: open()
    }

    Item {
        id: tabBar
        objectName: "toolbarTabBar"
        z: 2
        width: tabs.implicitWidth + 6
        height: tabs.implicitHeight + 6
        anchors.verticalCenter: parent.verticalCenter
        x: toolbar.wide ? Math.round((toolbar.width - width) / 2)
                        : toolbar.padding + leading.width + 10 + toolbar.spacerWidth + 10

        Rectangle {
            anchors.fill: parent
            radius: 8
            color: StudioColors.well
            border.width: 1
            border.color: StudioColors.white(0.07)
        }
        Row {
            id: tabs
            x: 3
            y: 3
            spacing: 2
            Repeater {
                model: ["toolbar.tabBrowse", "toolbar.tabMixer", "toolbar.tabSystem"]
                ToolbarTabButton {
                    required property string modelData
                    required property int index
                    objectName: "tab" + index
                    title: toolbar.texts[modelData] || ""
                    active: toolbar.vm ? toolbar.vm.selectedTab === index : index === 0
                    onClicked: if (toolbar.vm) toolbar.vm.selectTab(index)
                }
            }
        }
    }

    ToolbarGlassButton {
        id: previewFull
        objectName: "previewSaverButton"
        visible: !toolbar.controlsIconOnly
        x: toolbar.width - toolbar.padding - width
        anchors.verticalCenter: parent.verticalCenter
        title: toolbar.texts["toolbar.previewSaver"] || ""
        systemIcon: "play.fill"
        accessibleName: toolbar.texts["toolbar.previewSaver"] || ""
        onClicked: toolbar.startSaverPreview()
    }
    ToolbarGlassButton {
        id: previewIcon
        objectName: "previewSaverIconButton"
        visible: toolbar.controlsIconOnly
        x: toolbar.width - toolbar.padding - width
        anchors.verticalCenter: parent.verticalCenter
        title: ""
        systemIcon: "play.fill"
        accessibleName: toolbar.texts["toolbar.previewSaver"] || ""
        onClicked: toolbar.startSaverPreview()
    }

    function startSaverPreview() {
        if (!vm)
            return
        if (vm.showPondSheet)
            vm.showPondSheet = false
        vm.requestStartSaverNow()
    }
}
