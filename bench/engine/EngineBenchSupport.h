#pragma once

// What the engine's benchmarks share: the process's CPU time, the monotonic clock, running the event
// loop for a while, and a delegate whose stages keep the desktop's pictures alone.

#include "platform/Screens.h"
#include "platform/UserDefaults.h"
#include "shared/stage/MetalSharedResources.h"
#include "shared/themes/ThemeResources.h"
#include "engine/AppDelegate.h"

#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <memory>

namespace engine_bench {

inline double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

inline void runEventLoop(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

class StageOnlyDelegate : public AppDelegate {
public:
    using AppDelegate::AppDelegate;
    void applyThemeToScreens() override {}
};

// A delegate with the built-in theme's stages on the screens, its defaults in memory; none without
// the theme or OpenGL 4.3.
inline std::unique_ptr<StageOnlyDelegate> makeStageDelegate() {
    const std::optional<ThemeCartridge> theme =
        ThemeCartridge::load(ThemeResources::builtinThemesFolder() / "01-velmora", AppLanguage::en);
    if (!theme || MetalSharedResources::shared() == nullptr) {
        return nullptr;
    }
    platform::UserDefaults::setStandard(platform::UserDefaults::inMemory());
    EngineEnvironment environment;
    environment.screens = platform::makeQtScreens();
    environment.resourcesFolder = ThemeResources::resourcesFolder();
    auto delegate = std::make_unique<StageOnlyDelegate>(std::move(environment));
    delegate->setAvailableThemes({*theme});
    delegate->state().activeThemeId = theme->id;
    // The default tier as if picked: the engine's own eco on a software renderer is measured apart.
    delegate->state().qualityTierChosen = true;
    delegate->rebuildStages();
    return delegate;
}

} // namespace engine_bench
