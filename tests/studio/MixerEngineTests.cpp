// The mixer tab in a studio on the test's session bus, beside the real engine: a slider dragged with
// the X server's own pointer (xdotool), the commands counted on the bus, the final value stored.
#include "platform/NotificationsDBus.h"
#include "shared/link/CommandChannel.h"
#include "shared/link/IPCEnvelope.h"
#include "studio/StudioHelperAppDelegate.h"
#include "tests/studio/StudioTestSupport.h"
#include "tests/support/EngineProcess.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <memory>

namespace {

bool storedMasterVolumeIs(double expected) {
    const auto defaults = platform::UserDefaults::openApplication(platform::DefaultsDomain::engine);
    return defaults->hasValue("GlobalMasterVolumePref") &&
           std::abs(defaults->doubleValue("GlobalMasterVolumePref") - expected) < 1e-9;
}

TEST(MixerWithEngine, ADraggedSliderSendsThinnedTransientValuesAndOneFinalTheEngineStores) {
    // Every mixer command on the bus, verified as the engine verifies it.
    std::unique_ptr<platform::NotificationCenter> listener = platform::makeDBusNotificationCenter();
    ASSERT_TRUE(listener);
    std::vector<StudioIPCCommand> mixerCommands;
    listener->observe(kStudioIPCCommandNotification, [&](const platform::NotificationUserInfo& info) {
        if (std::optional<StudioIPCCommand> command = receiveCommand(info)) {
            if (command->action == "updateMixerValue") {
                mixerCommands.push_back(*command);
            }
        }
    });

    auto engine = test_support::startEngine();
    ASSERT_TRUE(engine->waitForStarted());
    ASSERT_TRUE(waitUntil(test_support::engineRunning, 60000));

    StudioHelperAppDelegate studio(StudioEnvironment::desktop(platform::makeDBusNotificationCenter(), {}));
    StudioViewModel& vm = studio.vm;
    studio.wireViewModelCallbacks();
    studio.registerIPCObservers();
    vm.setThemes(StudioHelperAppDelegate::loadLocalThemes(vm.activeLanguage()));
    vm.selectTab(StudioTab::mixer);
    NimbrelStudioWindowController controller(vm);
    controller.presentWindow(QPointF(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller.window()));
    // The engine publishes its state only to a studio it started itself; this one shows the model's
    // start values, sound on.
    ASSERT_TRUE(vm.soundEnabled());

    QQuickItem* slider = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        slider = findItem(controller.rootView(), "masterVolumeSlider");
        return slider && slider->isVisible() && slider->width() > 100;
    }));
    const auto screenPoint = [&](double fraction) {
        return controller.window().mapToGlobal(
            slider->mapToScene(QPointF(slider->width() * fraction, slider->height() / 2)).toPoint());
    };
    QStringList drag{"mousemove", QString::number(screenPoint(0.1).x()),
                     QString::number(screenPoint(0.1).y()), "mousedown", "1"};
    for (int step = 1; step <= 24; ++step) {
        const QPoint p = screenPoint(0.1 + 0.8 * step / 24.0);
        drag << "mousemove" << QString::number(p.x()) << QString::number(p.y()) << "sleep"
             << "0.01";
    }
    drag << "mouseup"
         << "1";
    mixerCommands.clear();
    QElapsedTimer elapsed;
    elapsed.start();
    QProcess xdotool;
    xdotool.start("xdotool", drag);
    ASSERT_TRUE(waitUntil([&] { return xdotool.state() == QProcess::NotRunning; }, 30000));
    ASSERT_EQ(xdotool.exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] {
        return !mixerCommands.empty() && mixerCommands.back().isTransientDrag == std::optional<bool>(false);
    }));
    const qint64 dragMilliseconds = elapsed.elapsed();

    std::size_t transient = 0;
    for (const StudioIPCCommand& command : mixerCommands) {
        EXPECT_EQ(command.key, std::optional<std::string>("masterVolume"));
        transient += command.isTransientDrag == std::optional<bool>(true) ? 1 : 0;
    }
    // At least one value went out during the drag, never more than one per 32 ms, and exactly one
    // final value at its end.
    EXPECT_GE(transient, 1u);
    EXPECT_LE(transient, static_cast<std::size_t>(dragMilliseconds / 32 + 1));
    EXPECT_EQ(mixerCommands.size(), transient + 1);
    const double finalValue = *mixerCommands.back().doubleValue;
    EXPECT_EQ(vm.mixer().masterVolume, finalValue);
    EXPECT_GT(finalValue, 1.0);
    EXPECT_TRUE(waitUntil([&] { return storedMasterVolumeIs(finalValue); }, 30000));

    test_support::signalProcess(engine->processId(), SIGTERM);
    engine->waitForFinished(30000);
}

} // namespace
