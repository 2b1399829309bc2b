#pragma once

// An engine delegate on the test's own X server and window manager, with real stages on its screens,
// the desktop pictures left alone (these tests are about the stages and the desktop around them).
#include "DesktopTestWindows.h"

#include "engine/AppDelegate.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"
#include "shared/stage/MetalStageController.h"
#include "shared/themes/ThemeResources.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>

namespace desktop_test {

class StageDelegate : public AppDelegate {
public:
    using AppDelegate::AppDelegate;
    void applyThemeToScreens() override {}
    void refreshStagesForScreens(bool restartAudio) override {
        refreshes.push_back(restartAudio);
        AppDelegate::refreshStagesForScreens(restartAudio);
    }
    void saveSharedPond(bool force) override {
        forcedPondSaves += force ? 1 : 0;
        AppDelegate::saveSharedPond(force);
    }
    std::optional<double> secondsSinceLastInput() override {
        return idleSeconds ? idleSeconds : AppDelegate::secondsSinceLastInput();
    }
    // The user's idle time as the tests set it; none: the X server's.
    std::optional<double> idleSeconds;
    // The refreshes of the stages, each with its restartAudio.
    std::vector<bool> refreshes;
    int forcedPondSaves = 0;
};

// A delegate with real stages on the screens, the built-in theme active, watching the desktop; made
// with `environment` (a tray, the thermal folder) besides its screens, surface and resources.
inline void startStageDelegate(std::unique_ptr<StageDelegate>& delegate,
                               platform::StageSurface surface = platform::StageSurface::x11Window,
                               EngineEnvironment environment = {}) {
    platform::UserDefaults::setStandard(platform::UserDefaults::inMemory());
    environment.screens = platform::makeQtScreens();
    environment.stageSurface = surface;
    environment.resourcesFolder = ThemeResources::resourcesFolder();
    delegate = std::make_unique<StageDelegate>(std::move(environment));
    std::optional<ThemeCartridge> theme =
        ThemeCartridge::load(ThemeResources::builtinThemesFolder() / "01-velmora", AppLanguage::en);
    ASSERT_TRUE(theme.has_value());
    delegate->setAvailableThemes({*theme});
    delegate->state().activeThemeId = theme->id;
    // As if the user had picked the default tier: on Mesa's software renderer the engine would
    // otherwise run eco at the low-power pace by itself.
    delegate->state().qualityTierChosen = true;
    delegate->rebuildStages();
    ASSERT_FALSE(delegate->stageSet().empty());
    delegate->observeDesktopActivity();
}

// Runs the event loop, with the engine's housekeeping tick every 100 ms as its timer would (when there
// is a delegate), until the condition holds or the deadline passes; the condition's last answer.
inline bool tickUntil(StageDelegate* delegate, const std::function<bool()>& condition, int deadlineMs) {
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = -1000;
    while (!condition()) {
        if (clock.elapsed() > deadlineMs) {
            return condition();
        }
        if (delegate != nullptr && clock.elapsed() - lastTick >= 100) {
            lastTick = clock.elapsed();
            delegate->housekeepingTick();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ::usleep(2000);
    }
    return true;
}

class DesktopDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startStageDelegate(delegate, platform::StageSurface::x11Window, environment));
    }
    void TearDown() override {
        if (delegate) {
            delegate->tearDownStages();
            delegate.reset();
        }
    }

    MetalStageController& stage() { return *delegate->stageSet().front(); }

    bool tickUntil(const std::function<bool()>& condition, int deadlineMs = 30000) {
        return desktop_test::tickUntil(delegate.get(), condition, deadlineMs);
    }

    // What the delegate is made with besides its screens, surface and resources (a tray, the thermal
    // folder); by default nothing.
    EngineEnvironment environment;
    std::unique_ptr<StageDelegate> delegate;
    ClientWindows client;
};

} // namespace desktop_test
