#pragma once

#include "platform/DesktopPictures.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

// KDE Plasma through the shell's D-Bus scripting (org.kde.PlasmaShell.evaluateScript): one place per
// desktop containment on a screen. A containment's picture records its wallpaper plugin and the
// settings of that plugin and of the image plugin (the one that shows our pictures), so that a
// slideshow, a colour or Plasma's default wallpaper (the image plugin without a picture) comes back
// exactly; those have no picture path. A picture of ours goes to Nimbrel's own wallpaper plugin,
// which shows it (the scene's still) and the live frames of its screen; a shell without that plugin
// shows it through the image plugin.
namespace platform {

// Nimbrel's Plasma wallpaper plugin: its id, and its name, by which Plasma's scripting lists it.
inline constexpr const char* kPlasmaWallpaperPlugin = "com.nimbrel.wallpaper";
inline constexpr const char* kPlasmaWallpaperPluginName = "Nimbrel";

// Where the engine puts the live frames of Plasma's screen `screenIndex` for our plugin
// ($XDG_RUNTIME_DIR/Nimbrel/plasma-wallpaper/screen-N); empty without a runtime folder.
std::filesystem::path plasmaWallpaperFramesFolder(int screenIndex);

// A screen of Plasma's that a desktop containment is on: Plasma's own number of it (the containment's
// `screen`, which the wallpaper plugin's frames folder is named after) and its geometry as Plasma
// has it.
// A rectangle in global coordinates (y down), in logical pixels.
struct PlasmaRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const PlasmaRect&) const = default;
};

struct PlasmaScreen {
    int number = -1;
    PlasmaRect geometry;

    bool operator==(const PlasmaScreen&) const = default;
};

// The screens of Plasma's desktop containments, each once, as the shell says; empty where no shell
// answers. Waits for the shell: the service worker.
std::vector<PlasmaScreen> plasmaScreens();
// Where Plasma's Folder View shows the desktop's icons on a screen, as our wallpaper plugin tells:
// the wallpaper's size and the icons' cells in it (y down, logical pixels), a row of neighbouring
// cells one rectangle.
struct PlasmaIconArea {
    int screen = -1;
    double width = 0;
    double height = 0;
    std::vector<PlasmaRect> icons;

    bool operator==(const PlasmaIconArea&) const = default;
};

// The plugin's text: "width height", then "x y width height" of each rectangle, joined by ";"
// (integers). Nothing for a text that doesn't read so (the plugin has not told yet: empty).
std::optional<PlasmaIconArea> parsePlasmaIconArea(std::string_view text);
// The icon areas of the desktops that show our plugin and have told theirs, one a screen. Waits for
// the shell: the service worker.
std::vector<PlasmaIconArea> plasmaIconAreas();

// Plasma's number for each of `screens` (in the engine's order), matched by geometry: the Plasma
// screen of the same geometry, else the one it overlaps most, each Plasma screen given once. Plasma
// numbers its screens in an order of its own (the primary first, then as it first saw them), which
// need not be the engine's. A screen that matches none keeps its own index where no other screen has
// that number, else a number none has; without Plasma's screens the numbers are the indexes.
std::vector<int> plasmaScreenNumbers(const std::vector<PlasmaRect>& screens,
                                     const std::vector<PlasmaScreen>& plasma);

// Our plugin's package for Plasma `plasmaMajor` (5 or 6: each takes a package form of its own) among
// `packages` (the resources' plasma folder, which holds one package per major version). Empty for a
// version we have no package for.
std::filesystem::path plasmaWallpaperPackage(const std::filesystem::path& packages, int plasmaMajor);
// The major version of the Plasma shell that answers `applicationVersion` with `version` ("5.27.5",
// "6.3.6"); nullopt for a text that names none.
std::optional<int> plasmaMajorVersion(const std::string& version);
// Installs our plugin from `source` (its package among the resources) into the user's Plasma
// wallpapers ($XDG_DATA_HOME/plasma/wallpapers), rewriting only files that differ (both Plasmas'
// packages have the same files, so one replaces the other whole). False when a file can't be read or
// written. Files: the service worker.
bool installPlasmaWallpaperPlugin(const std::filesystem::path& source);

class DesktopPicturesKde final : public DesktopPictures {
public:
    // `pluginPackages`: the folder of our plugin's packages (one per Plasma major version), the one for
    // the running shell installed before a picture of ours is set; none: not installed.
    explicit DesktopPicturesKde(std::filesystem::path pluginPackages = {})
        : pluginPackages_(std::move(pluginPackages)) {}

    std::string backendName() const override { return "kde"; }
    std::vector<DesktopScreen> screens() override;
    std::optional<DesktopPicture> picture(const DesktopScreen& screen) override;
    SetPictureResult setPicture(const DesktopScreen& screen, const DesktopPicture& picture) override;

    // The scripts sent to the shell, for tests that check what reaches it.
    static std::string readScript();
    // `imageSettings`, `pluginSettings`: JSON objects of the settings to write; `imageDefaults`: the
    // image plugin's settings written only where the key is there now.
    static std::string setScript(long long containmentId, const std::string& plugin,
                                 const std::string& imageSettings, const std::string& pluginSettings,
                                 const std::string& imageDefaults = "{}");
    // Our plugin with its still and its screen's frames folder (file URIs; empty: no live frames).
    static std::string setOursScript(long long containmentId, const std::string& stillUri,
                                     const std::string& framesUri);

private:
    // Installs the package for the running shell's Plasma (where no shell answers, the session's:
    // KDE_SESSION_VERSION); false where its version is unknown.
    bool installPlugin();

    std::filesystem::path pluginPackages_;
};

} // namespace platform
