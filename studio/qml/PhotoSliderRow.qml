import QtQuick
import Nimbrel.Kit

// One slider row of the photo options: label, low-end text, slider, high-end text, value.
//   label, lowText, highText, valueText; modelValue: the value the model holds; from, to, centerValue
//   signal changed(real value, bool isFinal): every value the slider sets (not final), and its value
//   at the end of each drag or step (final)
Item {
    id: row
    property string label
    property string lowText
    property string highText
    property string valueText
    property real modelValue: 0
    property real from: 0
    property real to: 1
    property real centerValue: NaN
    signal changed(real value, bool isFinal)

    implicitHeight: Math.max(slider.implicitHeight, labelText.implicitHeight)

    Row {
        anchors.fill: parent
        spacing: 12
        Text {
            id: labelText
            width: Math.max(96, implicitWidth)
            anchors.verticalCenter: parent.verticalCenter
            text: row.label
            font.family: StudioColors.fontFamily
            font.pixelSize: 12
            font.weight: Font.Medium
            color: StudioColors.white(0.75)
        }
        Text {
            id: low
            width: Math.max(24, implicitWidth)
            anchors.verticalCenter: parent.verticalCenter
            text: row.lowText
            font.family: StudioColors.fontFamily
            font.pixelSize: 11
            color: StudioColors.white(0.45)
        }
        MacGlassSlider {
            id: slider
            objectName: "photoSlider"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(80, row.width - labelText.width - low.width - high.width - valueLabel.width - 4 * 12)
            from: row.from
            to: row.to
            centerValue: row.centerValue
            label: row.label
            valueDescription: row.valueText
            // The slider writes its value itself while dragged; the model's value comes back otherwise.
            Binding on value {
                value: row.modelValue
                when: !slider.isDragging
                restoreMode: Binding.RestoreNone
            }
            onValueChanged: if (Math.abs(slider.value - row.modelValue) > 1e-9) row.changed(slider.value, false)
            onCommitted: committedValue => row.changed(committedValue, true)
        }
        Text {
            id: high
            width: Math.max(24, implicitWidth)
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignRight
            text: row.highText
            font.family: StudioColors.fontFamily
            font.pixelSize: 11
            color: StudioColors.white(0.45)
        }
        Text {
            id: valueLabel
            width: 44
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignRight
            text: row.valueText
            font.family: StudioColors.fontFamily
            font.pixelSize: 12
            color: StudioColors.white(0.8)
        }
    }
}
