/*
 * Builds the delegate's working parts and takes them down again. The fields first take over the
 * environment, then the constructor body fills its gaps and makes the sound, pointer, focus timer,
 * pond and tray. These parts reach the delegate through callbacks that look it up when called, so
 * its state is read at that moment. Destruction ends background work before the tray goes.
 */
#include "engine/AppDelegate.h"

#include "engine/DesktopPointer.h"
#include "engine/FocusTimer.h"
#include "engine/SoundDirector.h"
#include "engine/TrayView.h"
#include "platform/Desktop.h"
#include "platform/ServiceWorker.h"
#include "platform/Session.h"
#include "shared/audio/AudioOutputOffline.h"
#include "shared/kit/LaunchAtLoginController.h"

#include <QGuiApplication>

#include <chrono>

// The parameter is moved from first, so the later initializers read the member `environment`; it
// must stay declared ahead of them.
AppDelegateFields::AppDelegateFields(EngineEnvironment environment_)
    : environment(std::move(environment_)),
      lifecycle(environment.launchArguments, AppDelegate::systemUptime()),
      resourcesURL(environment.resourcesFolder), studio(environment.studioExecutable),
      power(AppDelegate::systemUptime()) {}

// Defined here because the header only forward-declares types such as SoundDirector, and
// unique_ptr needs them complete to delete them.
AppDelegateFields::~AppDelegateFields() = default;

AppDelegate::AppDelegate(EngineEnvironment environment_, QObject* parent)
    : QObject(parent), AppDelegateFields(std::move(environment_)) {
    if (!environment.screens) {
        environment.screens = std::make_shared<platform::FakeScreens>();
    }
    if (!environment.audioBackend) {
        environment.audioBackend = std::make_shared<AudioOutputOfflineBackend>();
    }
    // The QObject base is destroyed after the fields, so `self` still tests non-null while they
    // go.
    QPointer<AppDelegate> self(this);
    SoundDirector::Host soundHost;
    soundHost.soundAllowed = [self] { return self && self->isSoundAllowed(); };
    soundHost.melodyNotePlayed = [self](bool bass, double nx, double ny) {
        if (!self || self->isStatusMenuOpen) {
            return;
        }
        // Looked up per note, so a rebuild of the stages leaves no stale pointer here.
        for (PondStage* stage : self->pondStages()) {
            if (!stage->isPictureHidden()) {
                stage->simulation().applyMusicNote(bass, static_cast<float>(nx), static_cast<float>(ny),
                                                   0.82f);
            }
        }
    };
    soundHost.stateChanged = [self] {
        if (self) {
            self->publishStateIfStudioRunning();
        }
    };
    soundHost.saveThemeProfile = [self] {
        if (self) {
            self->saveActiveThemeProfile();
        }
    };
    soundHost.resync = [self] {
        if (self) {
            self->syncAudioEngine();
        }
    };
    // Dereferences the backend, so the fallback above must come first.
    sound = std::make_unique<SoundDirector>(state(), *environment.audioBackend, std::move(soundHost));
    desktopMouse = makeDesktopPointer();
    focus = makeFocusTimer();
    sharedPond =
        std::make_unique<SharedPond>([self] { return self ? self->pondStages() : std::vector<PondStage*>{}; },
                                     [self]() -> std::optional<ThemeCartridge> {
                                         return self ? self->activeThemeCartridge() : std::nullopt;
                                     });
    // The pond's file is read and reset on its writer; the fish are dealt out here.
    sharedPond->setReplyPoster(
        [self](std::function<void()> reply) { platform::ServiceWorker::deliver(self, std::move(reply)); });
    // Last, since the factory receives the delegate itself and may call into the parts made above.
    if (environment.makeTray) {
        trayView = environment.makeTray(*this);
    }
}

AppDelegate::~AppDelegate() {
    // A running import calls back into the delegate, and the desktop's jobs use the process's wallpaper
    // guard: both finish before the delegate and the process's statics go.
    fileWorker.drain();
    platform::ServiceWorker::drainAll();
    // The menus and alerts go while the delegate they call is whole.
    trayView.reset();
}

// Only differences between readings mean anything; wall-clock changes don't affect them. A count
// of 2,500 ms becomes 2.5.
double AppDelegate::systemUptime() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
