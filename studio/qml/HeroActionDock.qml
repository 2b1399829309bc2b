import QtQuick
import Nimbrel.Kit
import Nimbrel.Model

// The hero's plate of actions: the koi pond (an applied theme with koi and a pond to show), then one
// of: apply the second scene to a second display, the applied badge, or apply.
//   vm; texts; theme: the theme; isApplied; showsSecondaryScene
Rectangle {
    id: dock
    property StudioViewModel vm
    property var texts: ({})
    property studioTheme theme
    property bool isApplied: false
    property bool showsSecondaryScene: false

    // The first display left to right that is not the main one; when all are main, the right-most
    // of two or more; else none.
    readonly property var secondaryDisplay: {
        const sorted = vm.sortedDisplayBackdrops
        for (let i = 0; i < sorted.length; ++i) {
            if (!sorted[i].isMain)
                return sorted[i]
        }
        return sorted.length >= 2 ? sorted[sorted.length - 1] : null
    }
    readonly property bool multiDisplay: vm.displays.length >= 2 || vm.sortedDisplayBackdrops.length >= 2
    readonly property bool offerSecondary: showsSecondaryScene && multiDisplay && secondaryDisplay !== null
    readonly property bool offerPond: theme.waterEnabled === true && theme.koiCount > 0 && isApplied
                                      && vm.pond.available === true

    implicitWidth: row.implicitWidth + 10
    implicitHeight: row.implicitHeight + 10
    radius: 11
    color: StudioColors.rgba(7, 11, 20, 0.76)
    border.color: StudioColors.white(0.16)
    border.width: 1

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 7
        HeroDockButton {
            objectName: "heroPondButton"
            visible: dock.offerPond
            emoji: "🐟"
            spacing: 5
            padX: 11
            title: dock.texts["gallery.heroKoiPondButton"] || ""
            fill: StudioColors.white(0.11)
            stroke: StudioColors.withOpacity(StudioColors.accentGold, 0.38)
            onActivated: {
                dock.vm.requestRefreshPondState()
                dock.vm.showPondSheet = true
            }
        }
        HeroDockButton {
            objectName: "heroApplySecondaryButton"
            visible: dock.offerSecondary
            systemIcon: "sparkles.rectangle.stack.fill"
            title: dock.texts["gallery.heroApplySecondarySceneButton"] || ""
            onActivated: dock.applySecondaryScene(dock.isApplied, dock.theme, dock.secondaryDisplay)
        }
        HeroDockButton {
            objectName: "heroAppliedBadge"
            visible: !dock.offerSecondary && dock.isApplied
            isButton: false
            systemIcon: "checkmark.circle.fill"
            iconSize: 11.5
            iconColor: StudioColors.accentMint
            spacing: 5
            padX: 11
            title: dock.texts["gallery.heroAppliedBadge"] || ""
            textColor: StudioColors.white(0.92)
            fill: StudioColors.withOpacity(StudioColors.accentMint, 0.16)
            stroke: StudioColors.withOpacity(StudioColors.accentMint, 0.42)
        }
        HeroDockButton {
            objectName: "heroApplyButton"
            visible: !dock.offerSecondary && !dock.isApplied
            systemIcon: "sparkles"
            title: dock.texts["gallery.heroApplyWallpaperButton"] || ""
            glowColor: StudioColors.withOpacity(StudioColors.accentBlue, 0.35)
            onActivated: dock.vm.requestSelectTheme(dock.theme.id)
        }
    }

    // The values are those the dock was built with, as the user saw them.
    function applySecondaryScene(wasApplied, theme, display) {
        if (!wasApplied)
            vm.requestSelectTheme(theme.id)
        vm.requestSetDisplayBackdropMode(display.displayKey, "scene:" + theme.id + ":secondary")
        vm.showToast(vm.appliedSceneToMonitorText(display.displayLabel, theme.secondarySceneLabel))
    }
}
