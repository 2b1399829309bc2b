pragma Singleton
import QtQuick

// Whether the kit may draw its offscreen layers yet (rounded clipping of glass groups). The studio's
// root view holds it false until the window's first frame is on screen, so that the window appears
// before the layers' shaders are built; a kit used alone draws them at once.
QtObject {
    property bool layersAllowed: true
}
