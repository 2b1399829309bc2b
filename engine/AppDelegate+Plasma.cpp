#include "engine/AppDelegate.h"

#include "platform/WaylandStageShell.h"
#include "shared/stage/MetalStageController.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QScreen>
#include <QTimer>

#include <memory>
#include <utility>

// KDE Plasma: the desktop, its icons, widgets and wallpaper belong to Plasma's shell, and our
// wallpaper plugin shows the scene there. Whenever the shell comes to the session bus (started after
// the engine, or again after a crash) the desktop's pictures go to it; the guard records the user's
// own wallpaper plugin and settings before ours replace them. On Wayland our KWin script tells what
// covers each screen's desktop (on X11 the window list does).

namespace {

constexpr const char* kPlasmaShellService = "org.kde.plasmashell";
// The shell takes its name on the bus before its desktops are there: it is asked again a while.
constexpr int kShellLookIntervalMs = 1500;
constexpr int kShellLooks = 40;

} // namespace

void AppDelegate::watchPlasmaShell() {
    if (environment.stageSurface != platform::StageSurface::plasmaWallpaper || plasmaShellWatch) {
        return;
    }
    auto watcher = std::make_unique<QDBusServiceWatcher>(kPlasmaShellService, QDBusConnection::sessionBus(),
                                                         QDBusServiceWatcher::WatchForRegistration);
    auto* looks = new QTimer(watcher.get());
    looks->setInterval(kShellLookIntervalMs);
    auto looksLeft = std::make_shared<int>(0);
    QPointer<AppDelegate> self(this);
    // Each look gives the pictures to the shell unless it shows ours already.
    QObject::connect(looks, &QTimer::timeout, watcher.get(), [self, looks, looksLeft] {
        if (--*looksLeft <= 0) {
            looks->stop();
        }
        if (self && !self->displayAsleep && !self->isSessionLocked) {
            self->reapplyThemeIfDesktopChangedIt();
        }
    });
    QObject::connect(watcher.get(), &QDBusServiceWatcher::serviceRegistered, watcher.get(),
                     [looks, looksLeft] {
                         *looksLeft = kShellLooks;
                         looks->start();
                     });
    plasmaShellWatch = std::move(watcher);
    if (platform::qtWaylandDisplay() != nullptr && !kwinCoverage) {
        kwinCoverage = platform::KWinCoverage::make([self] {
            if (self) {
                self->evaluateWindowCoverage();
            }
        });
    }
    // The order KWin sends first is the one the stages start with.
    auto first = std::make_shared<bool>(true);
    kwinOutputOrder = platform::KWinOutputOrder::make([self, first](const std::vector<std::string>&) {
        if (std::exchange(*first, false) || !self || self->displayAsleep || self->isSessionLocked) {
            return;
        }
        self->plasmaOrderLooksLeft = kShellLooks;
        self->applyThemeToScreens();
    });
}

void AppDelegate::applyKWinCoverage() {
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        const QRect r = stage->screen != nullptr ? stage->screen->geometry() : stage->window->geometry();
        const bool covered = kwinCoverage->covers(r);
        stage->setDesktopCoverage(covered, covered);
    }
}
