#pragma once

#include "platform/Screens.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;
class WallpaperSessionGuard;
class WallpaperWatchdogChild;

// One screen's entry of the desktop pictures: its name and picture.
struct DesktopPictureEntry {
    platform::ScreenInfo screen;
    std::string name;
    std::optional<std::filesystem::path> picture;
};

// The desktop pictures of the active theme: one picture for every screen, or one per screen.
struct DesktopPicturePlan {
    bool allScreens = false;
    std::string themeId;
    std::optional<std::filesystem::path> allScreensPicture;
    std::vector<DesktopPictureEntry> entries;
    std::optional<std::filesystem::path> fallbackPicture;
    std::string fallbackName;
};

// The user's desktop pictures during a run of the engine: the theme's still of each screen staged on
// the desktop through the session guard, the watchdog child that gives the user's pictures back when
// the engine dies, and the clean quit's restore, after which nothing is staged again.
//
// Its own state is main-thread state. The guard's calls wait for the desktop's service and the guard's
// lock: stage() and stagedPicturesStillShown() run on the desktop's service worker, on the guard that
// guard() names (which outlives the session); the restore waits for that worker.
class DesktopPictureSession final {
public:
    // `guard`: the process's shared guard when null.
    explicit DesktopPictureSession(WallpaperSessionGuard* guard = nullptr);
    ~DesktopPictureSession();
    DesktopPictureSession(const DesktopPictureSession&) = delete;
    DesktopPictureSession& operator=(const DesktopPictureSession&) = delete;

    WallpaperSessionGuard& guard() const { return *guard_; }

    // --- On the desktop's service worker ---
    // Puts the plan's pictures on `guard`'s desktop: each place of the desktop shows the entry of the
    // screen it names (by connector, else by the desktop's number of it, else the first screen on a
    // desktop with one place for all). `numbers`: the desktop's number of each entry's screen; an entry
    // beyond them goes by its index.
    static void stage(WallpaperSessionGuard& guard, const DesktopPicturePlan& plan,
                      const std::vector<int>& numbers);
    // Whether every place still shows the picture staged for it.
    static bool stagedPicturesStillShown(WallpaperSessionGuard& guard);

    // --- Main thread ---
    // Starts the watchdog child once (when the engine runs from an installed tree).
    void startWatchdog();
    // The running watchdog child; null when none was started or it was stopped.
    const WallpaperWatchdogChild* wallpaperWatchdogProcess() const { return watchdog_.get(); }
    // The clean quit has begun: the user's pictures come back and stay.
    bool didCleanlyRestoreOnQuit() const { return didCleanlyRestoreOnQuit_; }
    // Marks the clean quit; false when it was marked already (the quit runs once).
    bool beginCleanQuit();
    // The user's own pictures back (waits for the desktop's worker), then the watchdog killed so that
    // it can't restore a second time.
    void restorePicturesAndStopWatchdog();

private:
    WallpaperSessionGuard* guard_;
    std::unique_ptr<WallpaperWatchdogChild> watchdog_;
    bool didCleanlyRestoreOnQuit_ = false;
};
