#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The desktop's own pictures: which picture each screen of the desktop shows, and setting it.
// One interface, a backend per desktop (GNOME, KDE Plasma, Xfce, MATE, Cinnamon, LXDE, sway) and a
// file-backed one for tests and for desktops without a picture service.
//
// Threads: a backend's calls are synchronous and may wait for the desktop's service (D-Bus calls,
// settings daemons, helper processes), each call bounded by kDesktopServiceTimeoutMs. In the engine
// they run only on the desktop's service worker (platform/ServiceWorker.h), never on the main thread or a
// render thread: post a job there that calls the backend, and take its answer back on the main thread with
// ServiceWorker::call. A backend is used by one thread at a time (the one that runs its jobs); it may
// be made on another. A new backend only implements this interface with blocking calls and a timeout
// on each; it needs no threads or callbacks of its own.
namespace platform {

// How the picture fills its screen, in the desktop-independent form that backups keep.
enum class PictureScaling : std::uint32_t {
    proportionallyDown = 0, // shrink to fit, never enlarge
    axesIndependently = 1,  // stretch to the screen
    none = 2,               // centred at its own size
    proportionallyUpOrDown = 3,
};

struct DesktopPictureOptions {
    PictureScaling scaling = PictureScaling::proportionallyUpOrDown;
    bool allowClipping = true; // with proportional scaling: fill the screen (true) or fit inside (false)
    // The desktop's own settings beside the picture, exactly as read, so that they come back unchanged:
    // GNOME "picture-options", KDE "wallpaperPlugin" and "FillMode", Xfce "image-style".
    std::map<std::string, std::string> native;

    bool operator==(const DesktopPictureOptions&) const = default;
};

struct DesktopPicture {
    std::filesystem::path path;     // the picture file
    std::filesystem::path darkPath; // GNOME: the picture for the dark style; empty elsewhere
    DesktopPictureOptions options;

    bool operator==(const DesktopPicture&) const = default;
};

// One place where the desktop shows a picture: a monitor (GNOME: all monitors at once; KDE: one
// desktop containment; Xfce: one monitor on one workspace).
struct DesktopScreen {
    std::string name;     // the monitor's output name, or the backend's label for the place
    std::string identity; // stable within this desktop; never empty
    int screenIndex = -1; // the desktop's own number of the monitor, where it has one (KDE)

    bool operator==(const DesktopScreen&) const = default;
};

// A picture's size in pixels.
struct PictureSize {
    int width = 0;
    int height = 0;

    bool operator==(const PictureSize&) const = default;
};

struct SetPictureResult {
    bool ok = false;
    std::string error; // why it failed, for the log
};

class DesktopPictures {
public:
    virtual ~DesktopPictures() = default;

    // "gnome", "kde", "xfce", "mate", "cinnamon", "lxde", "lxqt", "sway" or "file".
    virtual std::string backendName() const = 0;
    // The places that show a picture now, in the desktop's order. Empty when the service can't be reached.
    virtual std::vector<DesktopScreen> screens() = 0;
    // The picture a place shows; none when it shows no picture file or the service can't be reached.
    virtual std::optional<DesktopPicture> picture(const DesktopScreen& screen) = 0;
    // Sets the picture of one place. An empty `darkPath` means the same picture in both styles; an
    // empty `path` means no picture, where the desktop has that setting (the file backend).
    virtual SetPictureResult setPicture(const DesktopScreen& screen, const DesktopPicture& picture) = 0;
    // The size a picture of ours must have to fill the place in the way the desktop shows pictures
    // now, where the desktop can't be told to scale it so; none where it scales pictures as told.
    virtual std::optional<PictureSize> fittedPictureSize(const DesktopScreen&) { return std::nullopt; }
};

// How long one call to a desktop service may take.
inline constexpr int kDesktopServiceTimeoutMs = 2500;

// The environment variable that chooses the file backend: its value is the file's path.
inline constexpr const char* kDesktopPicturesFileVariable = "NIMBREL_DESKTOP_PICTURES";

// The backend of the running desktop: the file backend when NIMBREL_DESKTOP_PICTURES names a file,
// else by XDG_CURRENT_DESKTOP (GNOME and desktops built on its settings, KDE, XFCE, MATE, X-Cinnamon,
// LXDE, LXQt, sway) or, naming none of them, $SWAYSOCK for sway or a running pcmanfm-qt desktop, else the
// file backend on "DesktopPictures.json" of the support folder. `screenKeys` are the screens the program
// knows; only the file backend uses them.
std::unique_ptr<DesktopPictures> openDesktopPictures(const std::vector<std::string>& screenKeys = {});

// Whether the running desktop shows the pictures its backend sets, by the environment alone: false
// where the file backend keeps them in a file of Nimbrel's own (NIMBREL_DESKTOP_PICTURES, or a desktop
// without a backend, weston for one), which no desktop shows.
bool desktopShowsPicturesSet();

// One line in the program's log about a desktop service's answer that the backend did not read (of
// another type than the service's own, or unreadable): `backend` and what was wrong with it.
void noteDesktopServiceAnswer(std::string_view backend, std::string_view problem);

// The profile of the desktop of `program` (pcmanfm, pcmanfm-qt: run with "--desktop", the profile
// from "--profile NAME", "--profile=NAME" or "-p NAME", else "default") that this user runs on this
// display now; none when none runs. Found among the processes, never by asking the program.
std::optional<std::string> runningDesktopProfile(const std::string& program);
// Runs a desktop's helper program: `arguments` with the program first, as bytes (file names need not
// be UTF-8), its output dropped. Waits up to kDesktopServiceTimeoutMs; whether it ended with 0.
bool runDesktopHelper(const std::vector<std::string>& arguments);

// A file path from a "file://" URI or a plain absolute path; empty for anything else.
std::filesystem::path pathFromPictureLocation(const std::string& location);
// The "file://" URI of an absolute path, with reserved bytes percent-encoded.
std::string fileUriFromPath(const std::filesystem::path& path);

// The fit as LXDE's and sway's modes name it: "stretch", "fit", "center" (or "tile"), and the cropping
// fill, which each names in its own word (`fillMode`); any other mode reads as that fill.
void scalingFromModeName(const std::string& mode, DesktopPictureOptions& options);
std::string modeNameFromScaling(const DesktopPictureOptions& options, const std::string& fillMode);

} // namespace platform
