#include "studio/StudioHelperAppDelegate.h"

#include "platform/Folders.h"

#include "platform/DesktopPictures.h"
#include "platform/DesktopSession.h"
#include "platform/OtherDesktopWindow.h"
#include "platform/QtTranslations.h"
#include "platform/UserDefaults.h"
#include "shared/kit/Orvanta.h"
#include "shared/kit/SharedOrvantaConfig.h"
#include "shared/link/LinkNotices.h"
#include "shared/link/StateChannel.h"
#include "shared/localization/AppLocalization.h"
#include "shared/themes/CatalogAndUpdateManager.h"
#include "studio/StudioArguments.h"
#include "studio/StudioBrandIconBadge.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

// The launch sequence, the parent watch, the poll timer and the catalogue refresh.

namespace {

constexpr int pollIntervalMs = 1200;
constexpr int catalogueRefreshDelayMs = 600;
// A track shorter than this has no progress worth asking for.
constexpr double shortestPolledTrackSeconds = 0.1;

constexpr const char* desktopNoticeShownKey = "NimbrelDesktopCoversSceneNoticeShownV1";
constexpr const char* waylandNoticeShownKey = "NimbrelWaylandStillSceneNoticeShownV1";

// The notice's text for what the screen shows behind the other desktop's window (the still behind
// an opaque one, black behind a see-through one no compositor blends) on the running desktop
// (XDG_CURRENT_DESKTOP).
std::string_view desktopNoticeText(const AppLocaleStrings::DesktopNoticeStrings& texts,
                                   platform::OtherDesktopWindow desktop) {
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    std::string desktops = value != nullptr ? value : "";
    std::transform(desktops.begin(), desktops.end(), desktops.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto names = [&](std::string_view name) { return desktops.find(name) != std::string::npos; };
    if (desktop == platform::OtherDesktopWindow::unblended) {
        return names("cinnamon") ? texts.coveredCinnamon : texts.coveredBlack;
    }
    if (names("xfce")) {
        return texts.coveredXfce;
    }
    if (names("mate")) {
        return texts.coveredMate;
    }
    if (names("lxde")) {
        return texts.coveredLxde;
    }
    if (names("lxqt")) {
        return texts.coveredLxqt;
    }
    return texts.coveredOther;
}

} // namespace

void StudioHelperAppDelegate::launch(const std::vector<std::string>& arguments) {
    const bool wantsPond = argumentsAskForPond(arguments);
    const platform::InstanceLockOutcome lock = acquireStudioInstanceLock(studioInstanceLockURL());
    if (lock.kind == platform::InstanceLockOutcome::Kind::busy) {
        // Another studio runs: it comes forward instead.
        if (environment.notifications) {
            postFocusRequest(*environment.notifications, wantsPond);
        }
        endProcess(false);
        return;
    }
    if (lock.kind == platform::InstanceLockOutcome::Kind::acquired) {
        instanceLockFD = lock.descriptor;
    }
    // The window's views load on Qt's loader thread while the rest of the launch runs.
    controller = std::make_unique<NimbrelStudioWindowController>(vm);

    Orvanta::configure(buildSharedOrvantaConfig());
    const AppLanguage active = AppLocalization::shared().activeLanguage();
    platform::useQtLanguage(qtTranslationName(active), qtLocaleName(active), interfaceFontFamilies(active));
    parentPID = parentPIDFromArguments(arguments);

    buildStudioMainMenu();
    wireViewModelCallbacks();
    registerIPCObservers();

    // The engine's last state, or the themes on disk until the engine answers.
    if (const std::optional<StudioStateSnapshot> snapshot = loadDiskSnapshot()) {
        applyStateSnapshot(*snapshot);
        if (snapshot->anchorX && snapshot->anchorY) {
            windowAnchor = QPointF(*snapshot->anchorX, *snapshot->anchorY);
        }
    } else {
        vm.setThemes(loadLocalThemes(vm.activeLanguage()));
        std::vector<RemoteCatalogEntry> entries = CatalogAndUpdateManager::shared().upcomingCatalogEntries();
        if (entries != vm.upcomingEntries()) {
            vm.setUpcomingEntries(std::move(entries));
        }
    }
    if (wantsPond) {
        vm.setShowPondSheet(true);
    }

    openWindow();
    sendAction(StudioIPCAction::requestState);
    QTimer::singleShot(0, this, [self = QPointer<StudioHelperAppDelegate>(this)] {
        if (self) {
            self->noticeRefusedFolders();
            self->noticeDesktopThatHidesTheScene();
        }
    });

    watchParentProcess();

    pollTimer.setInterval(pollIntervalMs);
    pollTimer.setTimerType(Qt::CoarseTimer);
    connect(&pollTimer, &QTimer::timeout, this, &StudioHelperAppDelegate::pollEngineState);
    pollTimer.start();

    QPointer<StudioHelperAppDelegate> self(this);
    QTimer::singleShot(catalogueRefreshDelayMs, this, [self] {
        if (!self) {
            return;
        }
        self->refreshCatalogue([self] {
            if (!self) {
                return;
            }
            const CatalogAndUpdateManager& catalogue = CatalogAndUpdateManager::shared();
            std::vector<RemoteCatalogEntry> entries = catalogue.upcomingCatalogEntries();
            if (entries != self->vm.upcomingEntries()) {
                self->vm.setUpcomingEntries(std::move(entries));
            }
            std::string status = catalogue.lastCheckedStatus();
            if (status != self->vm.updateStatusText()) {
                self->vm.setUpdateStatusText(std::move(status));
            }
        });
    });
}

void StudioHelperAppDelegate::noticeRefusedFolders() {
    // Asked for first, so that their checks have run in this process too.
    platform::supportDirectory();
    platform::configDirectory();
    if (const std::vector<std::string> refused = platform::refusedFolderNotices();
        !refused.empty() && environment.showAlert) {
        std::string detail;
        for (const std::string& notice : refused) {
            detail += (detail.empty() ? "" : "\n") + notice;
        }
        environment.showAlert(std::string(activeStrings().system.errAppSupportUnavailable), detail);
    }
}

void StudioHelperAppDelegate::noticeDesktopThatHidesTheScene() {
    const platform::DesktopSessionFacts session = platform::readDesktopSession();
    vm.setGnomeShellExtensionOffered(session.wayland && session.gnomeShell);
    vm.setGnomeShellExtensionOn(session.gnomeShellExtensionOn);
    const std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::standard();
    if (!environment.showAlert || !defaults) {
        return;
    }
    if (platform::chooseStageSurface(session) == platform::StageSurface::plasmaWallpaper) {
        if (!defaults->boolValue(desktopNoticeShownKey)) {
            defaults->set(desktopNoticeShownKey, true);
            defaults->flush();
            const AppLocaleStrings strings = activeStrings();
            environment.showAlert(std::string(strings.desktop.plasmaTitle),
                                  std::string(strings.desktop.plasmaWallpaper));
        }
        return;
    }
    if (platform::chooseStageSurface(session) == platform::StageSurface::stillPicture) {
        if (!defaults->boolValue(waylandNoticeShownKey)) {
            defaults->set(waylandNoticeShownKey, true);
            defaults->flush();
            const AppLocaleStrings strings = activeStrings();
            const std::string_view text = session.gnomeShell ? strings.desktop.waylandGnome
                                          : platform::desktopShowsPicturesSet()
                                              ? strings.desktop.waylandOther
                                              : strings.desktop.waylandNoPicture;
            environment.showAlert(std::string(strings.desktop.waylandTitle), std::string(text));
        }
        return;
    }
    if (defaults->boolValue(desktopNoticeShownKey)) {
        return;
    }
    const platform::OtherDesktopWindow desktop = platform::readOtherDesktopWindow();
    if (desktop != platform::OtherDesktopWindow::opaque &&
        desktop != platform::OtherDesktopWindow::unblended) {
        return;
    }
    defaults->set(desktopNoticeShownKey, true);
    defaults->flush();
    const AppLocaleStrings strings = activeStrings();
    environment.showAlert(std::string(strings.desktop.coveredTitle),
                          std::string(desktopNoticeText(strings.desktop, desktop)));
}

void StudioHelperAppDelegate::openWindow() {
    if (const std::optional<QImage>& icon = StudioBrandIconBadge::cachedAppIcon()) {
        QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(*icon)));
    }
    // Closing the window ends the studio.
    controller->onWindowClosed = [exitProcess = environment.exitProcess] {
        if (exitProcess) {
            exitProcess(true);
        }
    };
    attachMenuShortcuts(&controller->window());
    QPointer<NimbrelStudioWindowController> window(controller.get());
    presentWindowAction = [window] {
        if (window) {
            window->presentWindow();
        }
    };
    closeWindowAction = [window] {
        if (window) {
            window->closeWindow();
        }
    };
    controller->presentWindow(windowAnchor);
}

void StudioHelperAppDelegate::watchParentProcess() {
    if (parentPID <= 1) {
        return;
    }
    if (platform::processGone(parentPID)) {
        endProcess(false);
        return;
    }
    QPointer<StudioHelperAppDelegate> self(this);
    parentProcessSource.watch(parentPID, this, [self] {
        if (self) {
            self->endProcess(false);
        }
    });
    // The parent may have ended before the watch was armed.
    if (platform::processGone(parentPID)) {
        endProcess(false);
    }
}

void StudioHelperAppDelegate::pollEngineState() {
    if (vm.melodyEnabled() && vm.musicIsPlaying() && !vm.musicIsPaused() && !vm.isSeekingMusic() &&
        vm.musicDurationSeconds() > shortestPolledTrackSeconds) {
        sendAction(StudioIPCAction::refreshMusicProgress);
    }
    if (vm.showPondSheet()) {
        sendAction(StudioIPCAction::refreshPondState);
    }
}

void StudioHelperAppDelegate::refreshCatalogue(std::function<void()> done) {
    QPointer<StudioHelperAppDelegate> self(this);
    CatalogAndUpdateManager::shared().refresh([self, done = std::move(done)] {
        // Called on the catalogue's own thread: the result is taken on the main thread, while the
        // delegate is still there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, done] {
                if (self) {
                    done();
                }
            },
            Qt::QueuedConnection);
    });
}
