pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects
import Nimbrel.Kit

// The frame the gallery cards share: 144 points of picture over a 64-point info area, clipped to a
// 12-point rounded rectangle, with its outline, shadow and a 1-point lift while hovered.
//   picture, info: the two areas' content (default: picture); outlineColor, outlineWidth, dashed
//   pictureOverlay: content over the picture outside the clipping layer, so that a live scene there
//   re-renders no masked layer: it keeps clear of the top corners or rounds its own
//   shadowColor, shadowRadius, shadowOffsetY; lifted
Item {
    id: frame
    default property alias picture: pictureArea.data
    property alias info: infoArea.data
    property alias infoBackground: infoBackground.data
    property alias pictureOverlay: pictureOverlay.data
    property color outlineColor: StudioColors.white(0.10)
    property real outlineWidth: 1
    property bool dashed: false
    property color shadowColor: StudioColors.black(0.24)
    property real shadowRadius: 10
    property real shadowOffsetY: 5
    property bool lifted: false

    implicitHeight: 144 + 64

    transform: Translate {
        y: frame.lifted ? -1 : 0
        Behavior on y { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
    }

    // The shadow and the clipped body, drawn once into a layer (again only while they change), with
    // room for the shadow around the frame: a frame of a live scene elsewhere in the window draws this
    // one picture, not the shadow's and the mask's effects again. The window's first frame draws
    // them straight, which looks the same without building the layer.
    readonly property real shadowMargin: 16
    Item {
        x: -frame.shadowMargin
        y: -frame.shadowMargin
        width: frame.width + 2 * frame.shadowMargin
        height: frame.height + 2 * frame.shadowMargin
        layer.enabled: StudioKitWarmUp.layersAllowed

        RectangularGlow {
            x: frame.shadowMargin
            y: frame.shadowMargin + frame.shadowOffsetY
            width: frame.width
            height: frame.height
            glowRadius: frame.shadowRadius * 0.6
            spread: 0
            cornerRadius: 12 + glowRadius
            color: frame.shadowColor
            Behavior on glowRadius { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
            Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.OutCubic } }
        }

        Item {
            id: body
            x: frame.shadowMargin
            y: frame.shadowMargin
            width: frame.width
            height: frame.height
            layer.enabled: true
            layer.effect: OpacityMask {
                maskSource: Rectangle {
                    width: body.width
                    height: body.height
                    radius: 12
                }
            }
            Item {
                id: pictureArea
                width: parent.width
                height: 144
                clip: true
            }
            Item {
                id: infoBackground
                y: 144
                width: parent.width
                height: 64
            }
            Item {
                id: infoArea
                y: 144
                width: parent.width
                height: 64
            }
        }
    }

    Item {
        id: pictureOverlay
        width: parent.width
        height: 144
    }

    // The outline, inside the edge.
    Rectangle {
        anchors.fill: parent
        visible: !frame.dashed
        radius: 12
        color: "transparent"
        border.color: frame.outlineColor
        border.width: frame.outlineWidth
        Behavior on border.color { ColorAnimation { duration: 150; easing.type: Easing.OutCubic } }
    }
    Shape {
        anchors.fill: parent
        visible: frame.dashed
        ShapePath {
            strokeColor: frame.outlineColor
            strokeWidth: 1
            strokeStyle: ShapePath.DashLine
            dashPattern: [6, 4]
            fillColor: "transparent"
            PathSvg {
                // A rounded rectangle of radius 12, half a point inside the edge.
                readonly property real w: frame.width - 1
                readonly property real h: frame.height - 1
                path: "M 12.5 0.5 H " + (w - 11.5) + " A 12 12 0 0 1 " + (w + 0.5) + " 12.5 V " + (h - 11.5)
                      + " A 12 12 0 0 1 " + (w - 11.5) + " " + (h + 0.5) + " H 12.5 A 12 12 0 0 1 0.5 " + (h - 11.5)
                      + " V 12.5 A 12 12 0 0 1 12.5 0.5 Z"
            }
        }
    }
}
