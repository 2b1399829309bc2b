pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbrel.Kit
import Nimbrel.Model

// One display of the arrangement: its screen showing the backdrop with badges, a laptop base or a
// stand, its label and mode caption. A click (or Return, Space) selects it; it can be dragged onto
// another unit to swap the two; it takes dropped themes, scenes and displays (the studio's own drag
// texts), files and image data.
//   vm; disp: the display's unit from vm.displaySection; totalMonitorCount; texts
Item {
    id: unit
    required property StudioViewModel vm
    property studioDisplayUnit disp
    property int totalMonitorCount: 1
    property var texts: ({})
    // True while a click's selection change eases in; the section sets it for every unit.
    property bool selectionAnimating: false
    signal selectionStarted()

    readonly property string displayKey: disp.displayKey || ""
    readonly property bool isSelected: disp.isSelected === true
    readonly property bool isBuiltIn: disp.isBuiltIn === true
    readonly property bool flipped: disp.flipHorizontal === true
    readonly property bool isHovered: hover.hovered
    property bool isDropTargeted: false
    readonly property bool highlighted: isDropTargeted || isSelected

    readonly property real screenWidth: disp.tileWidth || 0
    readonly property real screenHeight: disp.tileHeight || 0
    readonly property real bezelWidth: screenWidth + 10
    readonly property real bezelHeight: screenHeight + (isBuiltIn ? 10 : 14)
    readonly property real baseHeight: isBuiltIn ? 7 : 13 + 4.5

    implicitWidth: Math.max(bezelWidth, isBuiltIn ? screenWidth + 26 : 74, caption.width)
    implicitHeight: bezelHeight + baseHeight + caption.height
    width: implicitWidth
    height: implicitHeight

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: (disp.displayLabel || "") + ", " + (disp.modeCaption || "")
    Accessible.selectable: true
    Accessible.selected: isSelected
    Accessible.onPressAction: unit.select()
    Keys.onReturnPressed: event => { unit.select(); event.accepted = true }
    Keys.onEnterPressed: event => { unit.select(); event.accepted = true }
    Keys.onSpacePressed: event => { unit.select(); event.accepted = true }

    function select() {
        selectionStarted()
        vm.selectedMonitorKey = displayKey
    }
    function text(key) {
        return texts["monitor." + key] || ""
    }

    // The bezel and its screen.
    Item {
        id: bezel
        anchors.horizontalCenter: parent.horizontalCenter
        width: unit.bezelWidth
        height: unit.bezelHeight

        RectangularGlow {
            x: 0
            y: 5
            width: parent.width
            height: parent.height
            glowRadius: (unit.isDropTargeted ? 16 : 10) * 0.6
            spread: 0
            cornerRadius: 9 + glowRadius
            color: unit.isDropTargeted ? StudioColors.withOpacity(StudioColors.accentBlue, 0.48)
                 : unit.isSelected ? StudioColors.withOpacity(StudioColors.accentBlue, 0.25)
                 : StudioColors.black(0.45)
            Behavior on color { enabled: unit.selectionAnimating; ColorAnimation { duration: 150; easing.type: Easing.OutCubic } }
        }
        Rectangle {
            anchors.fill: parent
            radius: 9
            color: StudioColors.make(14, 18, 28)
        }

        Item {
            id: screen
            objectName: "monitorScreen"
            anchors.centerIn: parent
            anchors.verticalCenterOffset: unit.isBuiltIn ? 0 : -2
            width: unit.screenWidth
            height: unit.screenHeight
            layer.enabled: StudioKitWarmUp.layersAllowed
            layer.effect: OpacityMask {
                maskSource: Rectangle {
                    width: screen.width
                    height: screen.height
                    radius: 5.5
                }
            }

            Rectangle {
                anchors.fill: parent
                color: StudioColors.make(9, 14, 26)
            }
            Image {
                id: picture
                objectName: "monitorPicture"
                readonly property rect placement: status === Image.Ready
                    ? unit.vm.monitorPictureRect(implicitWidth, implicitHeight, screen.width, screen.height,
                                                 unit.disp.isPhoto ? unit.disp.photoFocalX : 0.5)
                    : Qt.rect(0, 0, screen.width, screen.height)
                x: placement.x
                y: placement.y
                width: placement.width
                height: placement.height
                source: unit.disp.tileSource || ""
                asynchronous: true
                smooth: true
                mirror: unit.flipped
                visible: status === Image.Ready
            }
            // The water of a photo with koi, up to its water level.
            Item {
                visible: unit.disp.isPhoto === true && unit.disp.photoPondEnabled === true
                width: parent.width
                height: parent.height * (unit.disp.photoHorizonUv || 0)
                anchors.bottom: parent.bottom
                Rectangle {
                    anchors.fill: parent
                    gradient: Gradient {
                        GradientStop { position: 0; color: Qt.rgba(0, 1, 1, 0.2) }
                        GradientStop { position: 1; color: StudioColors.rgba(8, 32, 62, 0.36) }
                    }
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    color: Qt.rgba(0, 1, 1, 0.65)
                }
            }
            // A built-in panel's notch: only its rounded bottom shows below the top edge.
            Item {
                visible: unit.isBuiltIn
                anchors.horizontalCenter: parent.horizontalCenter
                width: 26
                height: 4.5
                clip: true
                Rectangle {
                    y: -4
                    width: parent.width
                    height: parent.height + 4
                    radius: 3.5
                    color: StudioColors.black(0.88)
                }
            }
            // Role, flip and trailing badges.
            Row {
                x: 7
                y: 7
                width: Math.min(implicitWidth, screen.width - 14 - (trailingBadge.visible ? trailingBadge.width + 4 : 0))
                spacing: 4
                clip: true
                GalleryCapsuleBadge {
                    objectName: "monitorRoleBadge"
                    text: unit.disp.roleBadge || ""
                    fontSize: 9.5
                    fontWeight: Font.Bold
                    padX: 6
                    padY: 2
                    fill: StudioColors.black(0.64)
                }
                Rectangle {
                    objectName: "monitorFlipBadge"
                    visible: unit.flipped
                    implicitWidth: flipBadgeRow.implicitWidth + 11
                    implicitHeight: flipBadgeRow.implicitHeight + 4
                    width: implicitWidth
                    height: implicitHeight
                    radius: height / 2
                    color: StudioColors.black(0.68)
                    Row {
                        id: flipBadgeRow
                        anchors.centerIn: parent
                        spacing: 2.5
                        StudioSymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "arrow.left.and.right.righttriangle.left.righttriangle.right"
                            size: 8.5
                            color: StudioColors.make(140, 218, 255)
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: unit.text("flippedShortBadge")
                            font.family: StudioColors.fontFamily
                            font.pixelSize: 9
                            font.weight: Font.DemiBold
                            color: StudioColors.make(140, 218, 255)
                        }
                    }
                }
            }
            GalleryCapsuleBadge {
                id: trailingBadge
                objectName: "monitorTrailingBadge"
                visible: text.length > 0
                anchors.right: parent.right
                anchors.rightMargin: 7
                y: 7
                text: unit.disp.trailingBadge || ""
                fontSize: 9.5
                fontWeight: Font.DemiBold
                padX: 6
                padY: 2
                textColor: unit.disp.isPhoto ? "white" : StudioColors.accentGold
                fill: unit.disp.isPhoto ? StudioColors.withOpacity(StudioColors.accentBlue, 0.86) : StudioColors.black(0.66)
            }
            // While a drag that the unit takes hovers over it.
            Rectangle {
                objectName: "monitorDropOverlay"
                anchors.fill: parent
                visible: unit.isDropTargeted
                color: StudioColors.rgba(8, 20, 42, 0.76)
                Column {
                    anchors.centerIn: parent
                    spacing: 5
                    StudioSymbol {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "arrow.down.doc.fill"
                        size: 20
                        color: Qt.rgba(0, 1, 1, 1)
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(implicitWidth, screen.width - 12)
                        horizontalAlignment: Text.AlignHCenter
                        text: unit.text("dropTargetPrompt")
                        font.family: StudioColors.fontFamily
                        font.pixelSize: 11
                        font.weight: Font.Bold
                        color: "white"
                        elide: Text.ElideRight
                    }
                }
            }
            // While the pointer rests on the unit: the hint and the flip pill.
            Row {
                objectName: "monitorHoverBar"
                visible: unit.isHovered && !unit.isDropTargeted
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 7
                spacing: 6
                GalleryCapsuleBadge {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, screen.width - flipPill.width - 20)
                    text: unit.text("hoverClickOrDropHint")
                    fontSize: 10
                    fontWeight: Font.Medium
                    textColor: StudioColors.white(0.92)
                    padX: 8
                    padY: 3
                    fill: StudioColors.black(0.68)
                    clip: true
                }
                Rectangle {
                    id: flipPill
                    objectName: "monitorFlipPill"
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: pillRow.implicitWidth + 15
                    implicitHeight: pillRow.implicitHeight + 6
                    width: implicitWidth
                    height: implicitHeight
                    radius: height / 2
                    color: unit.flipped ? StudioColors.withOpacity(StudioColors.accentBlue, 0.88) : StudioColors.black(0.76)
                    border.width: 0.5
                    border.color: StudioColors.white(0.24)
                    Accessible.role: Accessible.Button
                    Accessible.name: unit.text(unit.flipped ? "unflipButton" : "flipButton")
                    Accessible.onPressAction: unit.vm.requestFlipMonitor(unit.displayKey, true)
                    Row {
                        id: pillRow
                        anchors.centerIn: parent
                        spacing: 3
                        StudioSymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "arrow.left.and.right.righttriangle.left.righttriangle.right"
                            size: 9
                            color: "white"
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: unit.text(unit.flipped ? "unflipButton" : "flipButton")
                            font.family: StudioColors.fontFamily
                            font.pixelSize: 10
                            font.weight: Font.DemiBold
                            color: "white"
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        preventStealing: true
                        onClicked: unit.vm.requestFlipMonitor(unit.displayKey, true)
                    }
                }
            }
        }

        // The bezel's border, inside its edge.
        Rectangle {
            anchors.fill: parent
            radius: 9
            color: "transparent"
            border.width: unit.highlighted ? 2 : 1
            border.color: unit.isDropTargeted ? StudioColors.accentBlue
                        : unit.isSelected ? StudioColors.rgba(100, 192, 255, 0.9)
                        : StudioColors.white(unit.isHovered ? 0.34 : 0.2)
            Behavior on border.color {
                enabled: unit.selectionAnimating
                ColorAnimation { duration: 150; easing.type: Easing.OutCubic }
            }
        }
    }

    // A laptop's base or a monitor's stand.
    Item {
        id: base
        anchors.horizontalCenter: parent.horizontalCenter
        y: bezel.height
        width: unit.isBuiltIn ? unit.screenWidth + 26 : 74
        height: unit.baseHeight
        Item {
            visible: unit.isBuiltIn
            anchors.fill: parent
            clip: true
            // Top corners 1.5, bottom corners 5.
            Rectangle {
                width: parent.width
                height: parent.height + 5
                y: -5
                radius: 5
                gradient: Gradient {
                    GradientStop { position: 0; color: StudioColors.rgba(135, 145, 162, 0.55) }
                    GradientStop { position: 1; color: StudioColors.rgba(72, 80, 96, 0.65) }
                }
            }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 28
                height: 2.5
                radius: 1.25
                color: StudioColors.black(0.45)
            }
        }
        Rectangle {
            visible: !unit.isBuiltIn
            anchors.horizontalCenter: parent.horizontalCenter
            width: 26
            height: 13
            gradient: Gradient {
                GradientStop { position: 0; color: StudioColors.white(0.22) }
                GradientStop { position: 1; color: StudioColors.white(0.36) }
            }
        }
        Rectangle {
            visible: !unit.isBuiltIn
            anchors.horizontalCenter: parent.horizontalCenter
            y: 13
            width: 74
            height: 4.5
            radius: 2.25
            color: StudioColors.white(0.38)
        }
    }

    // Label and mode caption.
    Column {
        id: caption
        anchors.horizontalCenter: parent.horizontalCenter
        y: base.y + base.height
        topPadding: 8
        spacing: 2
        width: Math.min(Math.max(label.implicitWidth, modeCaption.implicitWidth), unit.screenWidth + 24)
        Text {
            id: label
            objectName: "monitorLabel"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: unit.disp.displayLabel || ""
            font.family: StudioColors.fontFamily
            font.pixelSize: 12
            font.weight: unit.isSelected ? Font.Bold : Font.Medium
            color: unit.isSelected ? "white" : StudioColors.white(0.84)
            Behavior on color { enabled: unit.selectionAnimating; ColorAnimation { duration: 150; easing.type: Easing.OutCubic } }
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            id: modeCaption
            objectName: "monitorModeCaption"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: unit.disp.modeCaption || ""
            font.family: StudioColors.fontFamily
            font.pixelSize: 11
            color: unit.isSelected ? StudioColors.make(125, 205, 255) : StudioColors.white(0.46)
            Behavior on color { enabled: unit.selectionAnimating; ColorAnimation { duration: 150; easing.type: Easing.OutCubic } }
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    HoverHandler {
        id: hover
    }
    // A click selects; a drag carries the display to another unit.
    MouseArea {
        id: area
        x: bezel.x
        width: bezel.width
        height: parent.height
        drag.target: dragProxy
        drag.threshold: 6
        preventStealing: true
        // The drag shows a picture of the display under the pointer.
        onPressed: mouse => {
            dragProxy.Drag.hotSpot = Qt.point(mouse.x + area.x, mouse.y)
            unit.grabToImage(result => dragProxy.Drag.imageSource = result.url)
        }
        onClicked: {
            unit.forceActiveFocus()
            unit.select()
        }
        onReleased: {
            dragProxy.x = 0
            dragProxy.y = 0
        }
    }
    Item {
        id: dragProxy
        width: unit.width
        height: unit.height
        Drag.active: area.drag.active
        Drag.dragType: Drag.Automatic
        Drag.supportedActions: Qt.CopyAction
        Drag.mimeData: ({ [unit.vm.studioDragMimeType]: unit.vm.studioDragText("swap", unit.displayKey) })
    }

    DropArea {
        id: drop
        objectName: "monitorDropArea"
        anchors.fill: parent
        keys: [unit.vm.studioDragMimeType, "text/uri-list", "image/png", "application/x-qt-image"]

        function imageFormat(formats) {
            for (const format of formats) {
                if (format === "image/png" || format === "application/x-qt-image")
                    return format
            }
            return ""
        }
        // A file wins over image data, image data over the studio's own text.
        function accepts(event) {
            if (event.hasUrls)
                return true
            if (imageFormat(event.formats).length > 0)
                return true
            return unit.vm.acceptsDragTextOnMonitor(unit.displayKey, event.getDataAsString(unit.vm.studioDragMimeType))
        }
        onEntered: drag => {
            unit.isDropTargeted = accepts(drag)
            drag.accepted = unit.isDropTargeted
        }
        onExited: unit.isDropTargeted = false
        onDropped: event => {
            unit.isDropTargeted = false
            let taken = false
            if (event.hasUrls) {
                taken = unit.vm.requestDropFilesOnMonitor(unit.displayKey, event.urls)
            } else if (imageFormat(event.formats).length > 0) {
                const data = event.getDataAsArrayBuffer("image/png")
                taken = data && data.byteLength > 0
                if (taken)
                    unit.vm.requestDropImageDataForDisplay(unit.displayKey, data, "png")
            } else {
                taken = unit.vm.requestDropDragTextOnMonitor(unit.displayKey, event.getDataAsString(unit.vm.studioDragMimeType))
            }
            if (taken)
                event.accept(Qt.CopyAction)
            else
                event.accepted = false
        }
    }
}
