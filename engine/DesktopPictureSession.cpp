#include "engine/DesktopPictureSession.h"

#include "engine/WallpaperSessionGuard.h"
#include "engine/WallpaperWatchdog.h"
#include "platform/ServiceWorker.h"

#include <algorithm>

namespace {

// The desktop's places that show `screen`: a place named after its connector, else the place of the
// desktop's number of it (`screenNumber`), else (a desktop with one picture for all monitors) the first
// place.
bool placeShowsScreen(const platform::DesktopScreen& place, std::size_t placeIndex,
                      const platform::ScreenInfo& screen, int screenNumber,
                      const std::vector<platform::DesktopScreen>& places) {
    const auto named = [&places](const std::string& connector) {
        return !connector.empty() && std::any_of(places.begin(), places.end(),
                                                 [&connector](const auto& p) { return p.name == connector; });
    };
    if (named(screen.connector)) {
        return place.name == screen.connector;
    }
    if (place.screenIndex >= 0) {
        return place.screenIndex == screenNumber;
    }
    return placeIndex == 0 && screenNumber == 0;
}

} // namespace

DesktopPictureSession::DesktopPictureSession(WallpaperSessionGuard* guard)
    : guard_(guard ? guard : &WallpaperSessionGuard::shared()) {}

DesktopPictureSession::~DesktopPictureSession() = default;

void DesktopPictureSession::stage(WallpaperSessionGuard& guard, const DesktopPicturePlan& plan,
                                  const std::vector<int>& numbers) {
    if (plan.allScreens) {
        guard.applyStaticWallpaperToAllScreens(plan.themeId, plan.allScreensPicture);
        return;
    }
    const std::vector<platform::DesktopScreen> places = guard.desktopScreens();
    std::vector<WallpaperSessionGuard::ApplyEntry> entries;
    for (std::size_t p = 0; p < places.size(); ++p) {
        for (std::size_t s = 0; s < plan.entries.size(); ++s) {
            const DesktopPictureEntry& entry = plan.entries[s];
            const int number = s < numbers.size() ? numbers[s] : static_cast<int>(s);
            if (placeShowsScreen(places[p], p, entry.screen, number, places)) {
                entries.push_back({places[p], entry.name, entry.picture});
                break;
            }
        }
    }
    guard.applyStaticWallpaper(entries, plan.fallbackPicture, "0_" + plan.fallbackName);
}

bool DesktopPictureSession::stagedPicturesStillShown(WallpaperSessionGuard& guard) {
    return guard.stagedWallpapersStillApplied(guard.desktopScreens());
}

void DesktopPictureSession::startWatchdog() {
    if (watchdog_) {
        return;
    }
    if (std::optional<WallpaperWatchdogChild> started = WallpaperWatchdogChild::start()) {
        watchdog_ = std::make_unique<WallpaperWatchdogChild>(*started);
    }
}

bool DesktopPictureSession::beginCleanQuit() {
    if (didCleanlyRestoreOnQuit_) {
        return false;
    }
    didCleanlyRestoreOnQuit_ = true;
    return true;
}

void DesktopPictureSession::restorePicturesAndStopWatchdog() {
    // At quit the pictures must be back before the process ends: this waits for the worker.
    WallpaperSessionGuard* guard = guard_;
    bool given = false;
    platform::ServiceWorker::of(platform::DesktopService::desktop).runAndWait([guard, &given] {
        given = guard->restoreOriginalWallpapers(true, false, 0) ||
                !WallpaperSessionGuard::isRegularFile(guard->sessionFlagFile());
    });
    // A desktop that didn't take the pictures back leaves the session open: the watchdog, which
    // outlives the engine, tries again once the engine has ended. Otherwise it ends first, so that it
    // can't restore a second time.
    if (watchdog_ && given) {
        watchdog_->kill();
    }
    watchdog_.reset();
}
