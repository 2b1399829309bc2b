// Nimbrel's wallpaper on Plasma 5: the scene view with this desktop's settings of ours.
import QtQuick 2.15

SceneView {
    still: wallpaper.configuration.Still
    frames: wallpaper.configuration.Frames
    // The engine reads it among this desktop's settings.
    onIconAreaChanged: wallpaper.configuration.IconArea = iconArea
}
