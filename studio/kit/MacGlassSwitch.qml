import QtQuick
import Qt5Compat.GraphicalEffects

// An on/off switch, 35 × 20, with an optional caption before it (12 regular, white 0.62).
//   isOn: the value; the switch writes !isOn on a click and emits toggled(isOn) after it, so bind
//         it and handle onToggled (or use a two-way binding through onIsOnChanged)
//   leadingCaption: caption text or ""; label: the spoken name (not drawn)
// The knob slides and the colours cross-fade over 0.16 s (ease-out), whoever changes isOn.
Item {
    id: control
    property bool isOn: false
    property string leadingCaption
    property string label
    signal toggled(bool isOn)

    implicitWidth: row.implicitWidth
    implicitHeight: 20

    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: isOn
    Accessible.name: label.length > 0 ? label
                   : leadingCaption.length > 0 ? leadingCaption
                   : StudioKitTexts.text("toolbar.a11yToggleSwitch")
    Accessible.description: StudioKitTexts.text(isOn ? "toolbar.a11ySwitchOn" : "toolbar.a11ySwitchOff")
    Accessible.onPressAction: flip()

    function flip() {
        isOn = !isOn
        toggled(isOn)
    }

    Row {
        id: row
        height: parent.height
        spacing: 8
        Text {
            visible: control.leadingCaption.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: control.leadingCaption
            font.family: StudioColors.fontFamily
            font.pixelSize: 12
            color: StudioColors.white(0.62)
        }
        Item {
            width: 35
            height: 20
            RectangularGlow {
                anchors.fill: track
                glowRadius: 6
                spread: 0
                cornerRadius: 10 + glowRadius
                color: StudioColors.withOpacity(StudioColors.accentBlue, 0.32)
                opacity: control.isOn ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 160; easing.type: Easing.OutQuad } }
            }
            Rectangle {
                id: track
                anchors.fill: parent
                radius: 10
                color: StudioColors.well
                border.width: 1
                border.color: StudioColors.white(0.12)
            }
            Rectangle {
                anchors.fill: parent
                radius: 10
                opacity: control.isOn ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 160; easing.type: Easing.OutQuad } }
                gradient: Gradient {
                    GradientStop { position: 0; color: StudioColors.make(56, 164, 255) }
                    GradientStop { position: 1; color: StudioColors.accentBlue }
                }
                border.width: 1
                border.color: StudioColors.rgba(150, 215, 255, 0.55)
            }
            RectangularGlow {
                anchors.fill: knob
                anchors.topMargin: 1
                anchors.bottomMargin: -1
                glowRadius: 2
                spread: 0
                cornerRadius: 8 + glowRadius
                color: StudioColors.black(0.4)
            }
            Rectangle {
                id: knob
                width: 16
                height: 16
                radius: 8
                y: 2
                x: control.isOn ? parent.width - width - 2 : 2
                color: "white"
                Behavior on x { NumberAnimation { duration: 160; easing.type: Easing.OutQuad } }
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: control.flip()
    }
}
