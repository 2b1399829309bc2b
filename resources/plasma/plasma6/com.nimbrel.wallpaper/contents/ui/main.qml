// Nimbrel's wallpaper on Plasma 6: the shell loads a WallpaperItem, which carries this desktop's
// settings of ours; the scene view fills it.
import QtQuick
import org.kde.plasma.plasmoid

WallpaperItem {
    id: wallpaperRoot

    SceneView {
        anchors.fill: parent
        still: wallpaperRoot.configuration.Still
        frames: wallpaperRoot.configuration.Frames
        // The engine reads it among this desktop's settings.
        onIconAreaChanged: wallpaperRoot.configuration.IconArea = iconArea
    }
}
