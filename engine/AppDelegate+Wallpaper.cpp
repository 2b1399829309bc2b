#include "engine/AppDelegate.h"

#include "engine/WallpaperSessionGuard.h"
#include "platform/DesktopPicturesKde.h"
#include "platform/ServiceWorker.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

// The desktop pictures of the active theme, staged in the order of the desktop's own screens.

namespace {

// How often the shell is asked again while it has not yet followed KWin's new primary output.
constexpr int kPlasmaOrderLookIntervalMs = 500;

// How Plasma orders the screens: the geometry of its primary screen, and Plasma's number of each
// screen of `geometries` with that screen moved first, as currentScreens() then lists them.
struct PlasmaOrder {
    platform::PlasmaRect primary;
    std::vector<platform::PlasmaRect> geometries;
    // Empty where they are their indexes.
    std::vector<int> numbers;
};

// None where no shell answers. Waits for the shell.
std::optional<PlasmaOrder> ownPlasmaOrder(std::vector<platform::PlasmaRect> geometries) {
    const std::vector<platform::PlasmaScreen> plasma = platform::plasmaScreens();
    if (plasma.empty() || geometries.empty()) {
        return std::nullopt;
    }
    std::vector<int> numbers = platform::plasmaScreenNumbers(geometries, plasma);
    // Plasma's primary screen has its lowest number (0).
    const auto first = static_cast<std::size_t>(
        std::distance(numbers.begin(), std::min_element(numbers.begin(), numbers.end())));
    std::rotate(numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(first),
                numbers.begin() + static_cast<std::ptrdiff_t>(first) + 1);
    std::rotate(geometries.begin(), geometries.begin() + static_cast<std::ptrdiff_t>(first),
                geometries.begin() + static_cast<std::ptrdiff_t>(first) + 1);
    PlasmaOrder order{geometries.front(), std::move(geometries), std::move(numbers)};
    bool indexes = true;
    for (std::size_t i = 0; i < order.numbers.size(); ++i) {
        indexes = indexes && order.numbers[i] == static_cast<int>(i);
    }
    if (indexes) {
        order.numbers.clear();
    }
    return order;
}

std::vector<platform::PlasmaRect> geometriesOf(const std::vector<platform::ScreenInfo>& screens) {
    std::vector<platform::PlasmaRect> geometries;
    for (const platform::ScreenInfo& screen : screens) {
        const platform::ScreenRect& g = screen.geometry;
        geometries.push_back({g.x, g.y, g.width, g.height});
    }
    return geometries;
}

} // namespace

void AppDelegate::applyThemeToScreens() {
    // After the clean quit the user's own pictures are back and stay.
    if (desktopPictureSession.didCleanlyRestoreOnQuit()) {
        return;
    }
    std::optional<DesktopPicturePlan> plan = desktopPicturePlan();
    if (!plan) {
        return;
    }
    // On KDE Plasma the shell's number of each screen names the place that shows it, and the folder
    // of its live frames: the stages are built again when those numbers change.
    const bool plasma = environment.stageSurface == platform::StageSurface::plasmaWallpaper;
    const std::vector<platform::PlasmaRect> geometries = geometriesOf(currentScreens());
    QPointer<AppDelegate> self(this);
    WallpaperSessionGuard* guard = &desktopPictureSession.guard();
    // The desktop's service and the guard's lock can wait: the worker asks them.
    platform::ServiceWorker::of(platform::DesktopService::desktop)
        .post([self, guard, plan = std::move(*plan), plasma, geometries, known = plasmaScreenNumbers] {
            const std::optional<PlasmaOrder> order = plasma ? ownPlasmaOrder(geometries) : std::nullopt;
            if (order) {
                platform::ServiceWorker::deliver(self, [self, order] {
                    const std::vector<platform::PlasmaRect> listed = geometriesOf(self->currentScreens());
                    const std::optional<platform::PlasmaRect> before = self->plasmaPrimaryGeometry;
                    self->plasmaPrimaryGeometry = order->primary;
                    const std::vector<platform::PlasmaRect> now = geometriesOf(self->currentScreens());
                    // An answer about screens that changed meanwhile is left: their change asks again.
                    if (now != order->geometries) {
                        self->plasmaPrimaryGeometry = before;
                        return;
                    }
                    const bool moved = now != listed;
                    if (order->numbers != self->plasmaScreenNumbers || moved) {
                        self->plasmaScreenNumbers = order->numbers;
                        self->rebuildStages();
                    }
                    if (moved) {
                        self->rebuildThemeLibraryMenu();
                        self->publishStateIfStudioRunning();
                    }
                    self->lookAgainUnlessPlasmaFollowsKWin(order->primary);
                });
                // Plasma's primary screen is not the one listed first: the stages are built again in
                // Plasma's order, and the pictures follow then.
                if (order->geometries != geometries) {
                    return;
                }
            }
            DesktopPictureSession::stage(*guard, plan, order ? order->numbers : known);
        });
}

void AppDelegate::lookAgainUnlessPlasmaFollowsKWin(const platform::PlasmaRect& plasmaPrimary) {
    if (plasmaOrderLooksLeft <= 0 || !kwinOutputOrder || kwinOutputOrder->names().empty()) {
        return;
    }
    const std::string& primary = kwinOutputOrder->names().front();
    const std::vector<platform::ScreenInfo> screens = currentScreens();
    const auto found = std::find_if(screens.begin(), screens.end(),
                                    [&primary](const auto& screen) { return screen.connector == primary; });
    if (found == screens.end() || geometriesOf({*found}).front() == plasmaPrimary) {
        plasmaOrderLooksLeft = 0;
        return;
    }
    --plasmaOrderLooksLeft;
    QPointer<AppDelegate> self(this);
    QTimer::singleShot(kPlasmaOrderLookIntervalMs, this, [self] {
        if (self && !self->power.displayAsleep() && !self->power.isSessionLocked()) {
            self->applyThemeToScreens();
        }
    });
}

void AppDelegate::reapplyThemeIfDesktopChangedIt() {
    QPointer<AppDelegate> self(this);
    WallpaperSessionGuard* guard = &desktopPictureSession.guard();
    platform::ServiceWorker::of(platform::DesktopService::desktop)
        .call<bool>(
            this, [guard] { return DesktopPictureSession::stagedPicturesStillShown(*guard); },
            [self](bool stillApplied) {
                if (self && !stillApplied && !self->power.displayAsleep() && !self->power.isSessionLocked()) {
                    self->applyThemeToScreens();
                }
            });
}
