#include "engine/AppDelegate.h"

#include "engine/EngineMainQueue.h"
#include "engine/TrayView.h"
#include "platform/Desktop.h"
#include "platform/ServiceWorker.h"
#include "platform/Session.h"
#include "shared/audio/AudioOutputOffline.h"
#include "shared/audio/LakeAudioSynth.h"
#include "shared/audio/WaterDropLooper.h"
#include "shared/kit/AppBundle.h"
#include "shared/kit/LaunchAtLoginController.h"

#include <QCursor>
#include <QGuiApplication>

#include <chrono>

AppDelegateFields::AppDelegateFields(EngineEnvironment environment_)
    : environment(std::move(environment_)), appLaunchUptime(AppDelegate::systemUptime()),
      lastWakeUptime(AppDelegate::systemUptime()) {}

AppDelegateFields::~AppDelegateFields() = default;

AppDelegate::AppDelegate(EngineEnvironment environment_, QObject* parent)
    : QObject(parent), AppDelegateFields(std::move(environment_)) {
    if (!environment.screens) {
        environment.screens = std::make_shared<platform::FakeScreens>();
    }
    if (!environment.audioBackend) {
        environment.audioBackend = std::make_shared<AudioOutputOfflineBackend>();
    }
    audioMainQueue = std::make_unique<EngineMainQueue>();
    LakeAudioSynth::Options synthOptions;
    synthOptions.resourcesDirectory = AppBundle::main().resourcesDirectory;
    synthOptions.executablePath = AppBundle::main().executablePath;
    audioSynth = std::make_shared<LakeAudioSynth>(*audioMainQueue, *environment.audioBackend, synthOptions);
    waterDropLooper = std::make_shared<WaterDropLooper>(*audioMainQueue);
    if (qGuiApp) {
        lastPolledMousePt = QCursor::pos();
    }
    QPointer<AppDelegate> self(this);
    sharedPond =
        std::make_unique<SharedPond>([self] { return self ? self->pondStages() : std::vector<PondStage*>{}; },
                                     [self]() -> std::optional<ThemeCartridge> {
                                         return self ? self->activeThemeCartridge() : std::nullopt;
                                     });
    // The pond's file is read and reset on its writer; the fish are dealt out here.
    sharedPond->setReplyPoster(
        [self](std::function<void()> reply) { platform::ServiceWorker::deliver(self, std::move(reply)); });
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

double AppDelegate::systemUptime() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
