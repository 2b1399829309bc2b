#include "engine/AppDelegate.h"

#include "engine/WallpaperSessionGuard.h"
#include "platform/DesktopPicturesKde.h"
#include "platform/ServiceWorker.h"

#include <QPointer>

#include <algorithm>

// The desktop pictures of the active theme, and the user's own pictures back at quit.

namespace {

// The desktop's places that show `screen`: a place named after its connector, else the place of the
// desktop's number of it (`screenIndex`: Plasma's own on KDE, else its index), else (a desktop with
// one picture for all monitors) the first place.
bool placeShowsScreen(const platform::DesktopScreen& place, std::size_t placeIndex,
                      const platform::ScreenInfo& screen, int screenIndex,
                      const std::vector<platform::DesktopScreen>& places) {
    const auto named = [&places](const std::string& connector) {
        return !connector.empty() && std::any_of(places.begin(), places.end(),
                                                 [&connector](const auto& p) { return p.name == connector; });
    };
    if (named(screen.connector)) {
        return place.name == screen.connector;
    }
    if (place.screenIndex >= 0) {
        return place.screenIndex == screenIndex;
    }
    return placeIndex == 0 && screenIndex == 0;
}

// Plasma's numbers of the screens of `geometries`; empty where they are their indexes, none where no
// shell answers. Waits for the shell.
std::optional<std::vector<int>> ownPlasmaScreenNumbers(const std::vector<platform::PlasmaRect>& geometries) {
    const std::vector<platform::PlasmaScreen> plasma = platform::plasmaScreens();
    if (plasma.empty()) {
        return std::nullopt;
    }
    std::vector<int> numbers = platform::plasmaScreenNumbers(geometries, plasma);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i] != static_cast<int>(i)) {
            return numbers;
        }
    }
    return std::vector<int>();
}

} // namespace

void AppDelegate::applyThemeToScreens() {
    // After the clean quit the user's own pictures are back and stay.
    if (didCleanlyRestoreOnQuit) {
        return;
    }
    std::optional<DesktopPicturePlan> plan = desktopPicturePlan();
    if (!plan) {
        return;
    }
    // On KDE Plasma the shell's number of each screen names the place that shows it, and the folder
    // of its live frames: the stages are built again when those numbers change.
    const bool plasma = environment.stageSurface == platform::StageSurface::plasmaWallpaper;
    std::vector<platform::PlasmaRect> geometries;
    for (const platform::ScreenInfo& screen : currentScreens()) {
        const platform::ScreenRect& g = screen.geometry;
        geometries.push_back({g.x, g.y, g.width, g.height});
    }
    QPointer<AppDelegate> self(this);
    // The desktop's service and the guard's lock can wait: the worker asks them.
    platform::ServiceWorker::of(platform::DesktopService::desktop)
        .post([self, plan = std::move(*plan), plasma, geometries, known = plasmaScreenNumbers] {
            const std::optional<std::vector<int>> numbers =
                plasma ? ownPlasmaScreenNumbers(geometries) : std::nullopt;
            if (numbers) {
                platform::ServiceWorker::deliver(self, [self, numbers] {
                    if (*numbers != self->plasmaScreenNumbers) {
                        self->plasmaScreenNumbers = *numbers;
                        self->rebuildStages();
                    }
                });
            }
            WallpaperSessionGuard& guard = WallpaperSessionGuard::shared();
            if (plan.allScreens) {
                guard.applyStaticWallpaperToAllScreens(plan.themeId, plan.allScreensPicture);
                return;
            }
            const std::vector<platform::DesktopScreen> places = guard.desktopScreens();
            std::vector<WallpaperSessionGuard::ApplyEntry> entries;
            for (std::size_t p = 0; p < places.size(); ++p) {
                for (std::size_t s = 0; s < plan.entries.size(); ++s) {
                    const DesktopPictureEntry& entry = plan.entries[s];
                    const std::vector<int>& by = numbers ? *numbers : known;
                    const int number = s < by.size() ? by[s] : static_cast<int>(s);
                    if (placeShowsScreen(places[p], p, entry.screen, number, places)) {
                        entries.push_back({places[p], entry.name, entry.picture});
                        break;
                    }
                }
            }
            guard.applyStaticWallpaper(entries, plan.fallbackPicture, "0_" + plan.fallbackName);
        });
}

void AppDelegate::reapplyThemeIfDesktopChangedIt() {
    QPointer<AppDelegate> self(this);
    platform::ServiceWorker::of(platform::DesktopService::desktop)
        .call<bool>(
            this,
            [] {
                WallpaperSessionGuard& guard = WallpaperSessionGuard::shared();
                return guard.stagedWallpapersStillApplied(guard.desktopScreens());
            },
            [self](bool stillApplied) {
                if (self && !stillApplied && !self->displayAsleep && !self->isSessionLocked) {
                    self->applyThemeToScreens();
                }
            });
}

void AppDelegate::restoreDesktopPicturesAndStopWatchdog() {
    // At quit the pictures must be back before the process ends: this waits for the worker.
    platform::ServiceWorker::of(platform::DesktopService::desktop).runAndWait([] {
        WallpaperSessionGuard::shared().restoreOriginalWallpapers(true, false, 0);
    });
    // Last, so that the watchdog can't restore a second time.
    if (wallpaperWatchdogProcess) {
        wallpaperWatchdogProcess->kill();
        wallpaperWatchdogProcess.reset();
    }
}
