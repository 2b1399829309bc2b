import QtQuick
import Nimbrel.Kit

// The pond sheet over the studio's content: a dimmed backdrop that closes the sheet, and the sheet's
// card in the middle, whose frame it reports to the root view (clicks inside that frame never reach
// the backdrop).
//   root: the root view (its vm, texts and sheetCardFrame)
Item {
    id: overlay
    property var root

    MouseArea {
        id: backdrop
        objectName: "pondSheetBackdrop"
        anchors.fill: parent
        Accessible.role: Accessible.Button
        Accessible.name: overlay.root.texts["toolbar.a11yCloseSheet"] || ""
        containmentMask: BackdropCutoutShape {
            bounds: Qt.rect(0, 0, backdrop.width, backdrop.height)
            cutout: overlay.root.sheetCardFrame
        }
        onClicked: overlay.root.vm.showPondSheet = false
        Rectangle {
            anchors.fill: parent
            color: StudioColors.rgba(5, 8, 15, 0.58)
        }
    }
    PondSanctuarySheetView {
        id: card
        objectName: "pondSheetCard"
        vm: overlay.root.vm
        width: Math.min(implicitWidth, overlay.width - 48)
        height: Math.min(implicitHeight, overlay.height - 28)
        anchors.centerIn: parent
        function report() {
            overlay.root.sheetCardFrame = SheetCardFramePreferenceKey.reduce(overlay.root.sheetCardFrame, Qt.rect(x, y, width, height))
        }
        onXChanged: report()
        onYChanged: report()
        onWidthChanged: report()
        onHeightChanged: report()
        Component.onCompleted: report()
    }
}
