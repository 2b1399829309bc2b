pragma Singleton
import QtQuick

// Whether the kit and the views may draw their offscreen layers yet (rounded clipping of glass
// groups; the layers that only keep a static picture for later frames). The studio's root view holds
// it false until the window's first frame is on screen, so that the window appears before the layers
// are built and filled; a kit used alone draws them at once.
QtObject {
    property bool layersAllowed: true
}
