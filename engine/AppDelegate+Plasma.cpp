#include "engine/AppDelegate.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

// KDE Plasma: the desktop, its icons, widgets and wallpaper belong to Plasma's shell, and our
// wallpaper plugin shows the scene there. Whenever the shell comes to the session bus (started after
// the engine, or again after a crash) the desktop's pictures go to it; the guard records the user's
// own wallpaper plugin and settings before ours replace them.

namespace {

constexpr const char* kPlasmaShellService = "org.kde.plasmashell";

} // namespace

void AppDelegate::watchPlasmaShell() {
    if (environment.stageSurface != platform::StageSurface::plasmaWallpaper || plasmaShellWatch) {
        return;
    }
    auto watcher = std::make_unique<QDBusServiceWatcher>(kPlasmaShellService, QDBusConnection::sessionBus(),
                                                         QDBusServiceWatcher::WatchForRegistration);
    QPointer<AppDelegate> self(this);
    QObject::connect(watcher.get(), &QDBusServiceWatcher::serviceRegistered, watcher.get(), [self] {
        if (self && !self->displayAsleep && !self->isSessionLocked) {
            self->applyThemeToScreens();
        }
    });
    plasmaShellWatch = std::move(watcher);
}
