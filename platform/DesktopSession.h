#pragma once

#include <filesystem>
#include <optional>
#include <string>

// What the graphical session offers the stages: an X11 desktop, or a Wayland compositor with or
// without a way for a program to draw below the desktop. Read from the environment, the Wayland
// compositor's globals and GNOME Shell's settings; no D-Bus call. Any thread (readDesktopSession).
namespace platform {

// Where the stages show the live scene.
enum class StageSurface {
    x11Window = 1,       // an X11 window below the desktop icons
    layerShell,          // a background layer surface per output (wlroots compositors, KDE Plasma)
    gnomeShellExtension, // a window that our GNOME Shell extension puts into the shell's background
    stillPicture,        // nowhere: the desktop's picture shows the scene's still
    // KDE Plasma: Nimbrel's wallpaper plugin shows the scene as Plasma's own wallpaper, under its
    // icons, widgets and panels (a window or surface of ours could only lie above or below the whole
    // desktop); the engine shows no window or surface of its own there.
    plasmaWallpaper,
};

struct DesktopSessionFacts {
    bool wayland = false;               // a Wayland session (WAYLAND_DISPLAY, XDG_SESSION_TYPE)
    bool layerShell = false;            // the compositor offers zwlr_layer_shell_v1
    bool gnomeShell = false;            // GNOME Shell is the compositor
    bool gnomeShellExtensionOn = false; // our extension is installed and enabled
    bool plasma = false;                // XDG_CURRENT_DESKTOP names KDE (Plasma's shell draws the desktop)
};

// The GNOME Shell extension that puts the stages into the shell's background.
inline constexpr const char* kGnomeShellExtensionUuid = "stage-background@nimbrel.com";

DesktopSessionFacts readDesktopSession();
StageSurface chooseStageSurface(const DesktopSessionFacts& facts);

// GNOME Shell loads extensions as ES modules from this major version on, as scripts before it.
inline constexpr int kGnomeShellModuleExtensionsSince = 45;

// The extension's two files as installed for a shell of `shellMajorVersion`: the entry of that
// shell's style followed by the logic both styles share (stage.js), and the metadata naming the
// versions that entry was tried with. Nullopt when a file of `source` can't be read.
struct GnomeShellExtensionFiles {
    std::string metadata;  // metadata.json
    std::string extension; // extension.js
};
std::optional<GnomeShellExtensionFiles> gnomeShellExtensionFiles(const std::filesystem::path& source,
                                                                 int shellMajorVersion);

// Installs our GNOME Shell extension from `source` (its folder among the resources) into the user's
// extensions ($XDG_DATA_HOME/gnome-shell/extensions), in the style of the running shell (its D-Bus
// ShellVersion, else `gnome-shell --version`), and adds it to GNOME Shell's enabled extensions, or
// (off) takes it off that list and leaves its files. GNOME Shell on Wayland loads a newly installed
// extension at the next sign-in. False when a file can't be copied or GNOME Shell's settings are
// missing. Files, a process and D-Bus: call it on the service worker.
bool setGnomeShellExtensionEnabled(const std::filesystem::path& source, bool on);

// Rewrites the installed extension where it differs from what this version of Nimbrel installs for
// the running shell (a new Nimbrel, or a new GNOME Shell); nothing when it isn't installed. False
// when a file can't be written. Call it on the service worker.
bool refreshGnomeShellExtension(const std::filesystem::path& source);

// Lets Cinnamon's nemo draw its desktop icons beside windows of the class `windowClass` (WM_CLASS):
// nemo gives the desktop up when it finds another desktop-type window at its start, unless that
// window's class is on its org.nemo.desktop ignored-desktop-handlers list; the class goes on that
// list (once; the user's other entries stay). False when nemo's settings are not installed. dconf:
// call it on the service worker.
bool letNemoDrawBeside(const std::string& windowClass);

// Whether the compositor of $WAYLAND_DISPLAY offers the global named `interfaceName`; false when
// it can't be reached.
bool waylandGlobalOffered(const std::string& interfaceName);

// Whether the compositor of $WAYLAND_DISPLAY takes a client.
bool waylandDisplayOpens();

// Qt's input method for this process, picked before its application object exists: where Qt will
// run on a Wayland compositor that offers no seat (a headless one), Qt's own Wayland text input
// would look up the missing seat's input device at the first text item and crash, so Qt's plain
// compose input method is set there (QT_IM_MODULE). A QT_IM_MODULE the user set stays. Call it
// after QT_QPA_PLATFORM is settled, before QGuiApplication.
void chooseQtInputMethod();

} // namespace platform
