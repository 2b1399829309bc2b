import QtQuick
import Qt5Compat.GraphicalEffects

// A slider, 18 tall, as wide as it is laid out.
//   value: the value; the slider writes it while dragged and on accessibility steps
//   from, to: the range; centerValue: a value drawn at the middle of the track (NaN for none):
//         dragging within 1.6 % of the middle snaps to it and a double click resets to it
//   label: the spoken name (not drawn); valueDescription: the spoken value ("" gives "45%")
//   signal editingChanged(bool editing): true when a drag starts, false when it ends
//   signal committed(real value): after every drag end and every accessibility step
Item {
    id: slider
    property real value: 0
    property real from: 0
    property real to: 1
    property real centerValue: NaN
    property string label
    property string valueDescription
    property bool isDragging: false
    signal editingChanged(bool editing)
    signal committed(real value)

    implicitWidth: 160
    implicitHeight: 18

    readonly property bool hasCenter: !isNaN(centerValue)
    readonly property bool centred: hasCenter && from < centerValue && centerValue < to
    readonly property real w1: Math.max(width, 1)
    readonly property real travel: Math.max(w1 - 15, 1)
    readonly property real fraction: {
        const v = Math.min(Math.max(value, from), to)
        let f
        if (centred) {
            f = v <= centerValue ? (v - from) * 0.5 / Math.max(centerValue - from, 0.0001)
                                 : (v - centerValue) * 0.5 / Math.max(to - centerValue, 0.0001) + 0.5
        } else {
            f = (v - from) / Math.max(to - from, 0.0001)
        }
        return Math.min(Math.max(f, 0), 1)
    }
    readonly property real thumbX: fraction * travel

    // The value for a pointer at x in the slider's own coordinates.
    function valueAt(pointerX) {
        const x = Math.min(Math.max(pointerX - 7.5, 0), travel)
        const t = Math.min(Math.max(x / travel, 0), 1)
        if (centred) {
            if (Math.abs(t - 0.5) < 0.016)
                return centerValue
            return t <= 0.5 ? from + (centerValue - from) * 2 * t : centerValue + (to - centerValue) * 2 * (t - 0.5)
        }
        return from + t * Math.max(to - from, 0.0001)
    }

    function step(direction) {
        const size = Math.max((to - from) * 0.05, 0.001)
        value = direction > 0 ? Math.min(value + size, to) : Math.max(value - size, from)
        committed(value)
    }

    Accessible.role: Accessible.Slider
    Accessible.name: label.length > 0 ? label : StudioKitTexts.text("toolbar.a11ySlider")
    Accessible.description: {
        if (valueDescription.length > 0)
            return valueDescription
        const percent = value * 100
        if (!isFinite(percent) || Math.abs(percent) > 9.2e18)
            return ""
        return StudioKitTexts.percentText(value)
    }
    Accessible.onIncreaseAction: step(1)
    Accessible.onDecreaseAction: step(-1)

    Rectangle {
        visible: slider.hasCenter
        x: slider.w1 * 0.5 - 0.75
        anchors.verticalCenter: parent.verticalCenter
        width: 1.5
        height: 9
        radius: 0.75
        color: StudioColors.white(0.28)
    }
    Rectangle {
        width: parent.width
        height: 4
        radius: 2
        anchors.verticalCenter: parent.verticalCenter
        color: StudioColors.white(0.16)
    }
    Rectangle {
        width: Math.max(slider.thumbX + 7.5, 4)
        height: 4
        radius: 2
        anchors.verticalCenter: parent.verticalCenter
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: StudioColors.make(76, 178, 255) }
            GradientStop { position: 1; color: StudioColors.accentBlue }
        }
    }
    RectangularGlow {
        x: thumb.x
        y: thumb.y + 1.5
        width: 15
        height: 15
        glowRadius: 3
        spread: 0
        cornerRadius: 7.5 + glowRadius
        color: StudioColors.black(0.48)
    }
    Rectangle {
        id: thumb
        x: slider.thumbX
        anchors.verticalCenter: parent.verticalCenter
        width: 15
        height: 15
        radius: 7.5
        color: "white"
    }

    MouseArea {
        id: area
        anchors.fill: parent
        // A drag that wanders up or down stays the slider's; the scroller around it never takes it.
        preventStealing: true
        property point start
        // Set by the second press of a double click, which arrives after its own press.
        property bool secondClick: false
        onPressed: mouse => {
            start = Qt.point(mouse.x, mouse.y)
            secondClick = false
            slider.drag(mouse.x)
        }
        onDoubleClicked: secondClick = true
        onPositionChanged: mouse => slider.drag(mouse.x)
        onReleased: mouse => {
            const distance = Math.hypot(mouse.x - start.x, mouse.y - start.y)
            if (distance < 3 && slider.hasCenter && secondClick)
                slider.value = slider.centerValue
            slider.isDragging = false
            slider.editingChanged(false)
            slider.committed(slider.value)
        }
        onCanceled: {
            slider.isDragging = false
            slider.editingChanged(false)
            slider.committed(slider.value)
        }
    }

    function drag(pointerX) {
        if (!isDragging) {
            isDragging = true
            editingChanged(true)
        }
        value = valueAt(pointerX)
    }
}
