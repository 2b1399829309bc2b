#include "engine/AppDelegate.h"

#include "platform/DesktopPicturesKde.h"
#include "platform/ServiceWorker.h"
#include "platform/WaylandStageShell.h"
#include "shared/stage/MetalStageController.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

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
// How often the shell is asked where its desktop's icons lie (our plugin tells it as they move).
constexpr int kIconLookIntervalMs = 3000;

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
        if (self && !self->power.displayAsleep() && !self->power.isSessionLocked()) {
            self->reapplyThemeIfDesktopChangedIt();
        }
    });
    QObject::connect(watcher.get(), &QDBusServiceWatcher::serviceRegistered, watcher.get(),
                     [looks, looksLeft] {
                         *looksLeft = kShellLooks;
                         looks->start();
                     });
    // Where the desktop's icons lie, for each stage's clock to keep clear of them: asked while a stage
    // shows, one question at a time.
    auto iconLooks = new QTimer(watcher.get());
    iconLooks->setInterval(kIconLookIntervalMs);
    auto asking = std::make_shared<bool>(false);
    QObject::connect(iconLooks, &QTimer::timeout, watcher.get(), [self, asking] {
        if (!self || *asking || self->power.displayAsleep() || self->power.isSessionLocked() ||
            std::none_of(self->stages.begin(), self->stages.end(),
                         [](const std::shared_ptr<MetalStageController>& stage) {
                             return stage->drawsIntoFrameSink() && !stage->isHidden();
                         })) {
            return;
        }
        *asking = true;
        platform::ServiceWorker::of(platform::DesktopService::desktop)
            .call<std::vector<platform::PlasmaIconArea>>(
                self.data(), [] { return platform::plasmaIconAreas(); },
                [self, asking](std::vector<platform::PlasmaIconArea> areas) {
                    *asking = false;
                    if (self) {
                        self->applyPlasmaIconAreas(areas);
                    }
                });
    });
    iconLooks->start();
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
        if (std::exchange(*first, false) || !self || self->power.displayAsleep() ||
            self->power.isSessionLocked()) {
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

void AppDelegate::applyPlasmaIconAreas(const std::vector<platform::PlasmaIconArea>& areas) {
    for (std::size_t i = 0; i < stages.size(); ++i) {
        MetalStageController& stage = *stages[i];
        if (!stage.drawsIntoFrameSink()) {
            continue;
        }
        const int number =
            i < stagePlasmaScreenNumbers.size() ? stagePlasmaScreenNumbers[i] : static_cast<int>(i);
        const auto area =
            std::find_if(areas.begin(), areas.end(),
                         [number](const platform::PlasmaIconArea& a) { return a.screen == number; });
        const QRect r = stage.screen != nullptr ? stage.screen->geometry() : stage.window->geometry();
        if (area == areas.end() || r.width() <= 0 || r.height() <= 0) {
            stage.setDesktopIcons(std::nullopt);
            continue;
        }
        // The plugin's size is its screen's as Plasma has it; the stage's may be scaled from it.
        const double sx = r.width() / area->width;
        const double sy = r.height() / area->height;
        std::vector<StageRect> icons;
        for (const platform::PlasmaRect& icon : area->icons) {
            icons.push_back({icon.x * sx, icon.y * sy, icon.width * sx, icon.height * sy});
        }
        stage.setDesktopIcons(std::move(icons));
    }
}
