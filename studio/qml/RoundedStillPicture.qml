pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects

// A still picture filling its item, cropped, with rounded corners. Its masked layer is drawn again
// only when the picture changes, so a live scene may lie over it. Shown once the picture is ready.
//   source; radius (0: square, no layer); pictureName: the picture's own objectName
//   covered: something opaque lies over all of it (a live scene that has faded in), so it is not
//   drawn under each of that scene's frames
Item {
    id: still
    property alias source: picture.source
    property real radius: 0
    property alias pictureName: picture.objectName
    property bool covered: false

    visible: picture.status === Image.Ready && !covered
    layer.enabled: radius > 0 && visible
    layer.effect: OpacityMask {
        maskSource: Rectangle {
            width: still.width
            height: still.height
            radius: still.radius
        }
    }
    Image {
        id: picture
        anchors.fill: parent
        asynchronous: true
        fillMode: Image.PreserveAspectCrop
    }
}
