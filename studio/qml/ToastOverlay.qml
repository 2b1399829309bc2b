import QtQuick
import Qt5Compat.GraphicalEffects
import Nimbrel.Kit

// The toast at the bottom of the window: slides in from the bottom with a fade while `message` is
// not empty, and out when it empties. Never takes the pointer.
//   message: the text ("" hides it)
Item {
    id: overlay
    property string message
    property string shownMessage
    readonly property bool showing: message.length > 0
    enabled: false

    onMessageChanged: if (message.length > 0) shownMessage = message

    Item {
        id: toast
        objectName: "toast"
        visible: opacity > 0
        opacity: overlay.showing ? 1 : 0
        width: capsule.width
        height: capsule.height
        anchors.horizontalCenter: parent.horizontalCenter
        y: overlay.height - 18 - height + (overlay.showing ? 0 : height + 18)
        Behavior on opacity { NumberAnimation { duration: overlay.showing ? 160 : 200; easing.type: Easing.OutQuad } }
        Behavior on y { NumberAnimation { duration: overlay.showing ? 160 : 200; easing.type: Easing.OutQuad } }

        RectangularGlow {
            x: 0
            y: 6
            width: capsule.width
            height: capsule.height
            glowRadius: 14
            spread: 0
            cornerRadius: capsule.radius + glowRadius
            color: StudioColors.black(0.45)
        }
        Rectangle {
            id: capsule
            width: Math.min(label.implicitWidth, overlay.width - 80) + 32
            height: label.implicitHeight + 15
            radius: height / 2
            color: StudioColors.rgba(18, 24, 38, 0.92)
            border.width: 1
            border.color: StudioColors.strokeStrong
            Text {
                id: label
                anchors.centerIn: parent
                width: Math.min(implicitWidth, overlay.width - 80)
                text: overlay.shownMessage
                font.family: StudioColors.fontFamily
                font.pixelSize: 12
                font.weight: Font.Medium
                color: "white"
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
