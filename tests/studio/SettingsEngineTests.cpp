// The settings tab in a studio on the test's session bus, beside the real engine: controls clicked
// in the window, their commands verified on the bus and the values the engine stores.
#include "platform/NotificationsDBus.h"
#include "platform/QtText.h"
#include "shared/link/CommandChannel.h"
#include "shared/link/IPCEnvelope.h"
#include "shared/localization/AppLocaleStrings.h"
#include "studio/StudioHelperAppDelegate.h"
#include "tests/studio/StudioTestSupport.h"
#include "tests/support/EngineProcess.h"

#include <QQmlProperty>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

namespace {

// Opens the engine's settings store. The test calls this within its polling condition, so each
// attempt reads through a newly opened store.
std::shared_ptr<platform::UserDefaults> engineDefaults() {
    return platform::UserDefaults::openApplication(platform::DefaultsDomain::engine);
}

// The first item below `root` whose `property` reads `value`.
QQuickItem* findByProperty(QQuickItem* root, const char* property, const QString& value) {
    // Lets a caller pass on the result of a failed findItem: the search then ends in null.
    if (!root) {
        return nullptr;
    }
    // The root is tested before its children, and the first match in depth-first order wins. An
    // item that lacks the property reads as an empty string, so an empty `value` would match it.
    if (QQmlProperty::read(root, property).toString() == value) {
        return root;
    }
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findByProperty(child, property, value)) {
            return found;
        }
    }
    return nullptr;
}

TEST(SettingsWithEngine, ClickedSettingsReachTheEngineWhichStoresThem) {
    // A connection separate from the studio's, so the list holds what really crossed the bus. It
    // listens before the engine and the studio start and therefore misses no early command.
    std::unique_ptr<platform::NotificationCenter> listener = platform::makeDBusNotificationCenter();
    ASSERT_TRUE(listener);
    std::vector<std::string> actions;
    listener->observe(kStudioIPCCommandNotification, [&](const platform::NotificationUserInfo& info) {
        if (std::optional<StudioIPCCommand> command = receiveCommand(info)) {
            actions.push_back(command->action);
        }
    });

    auto engine = test_support::startEngine();
    ASSERT_TRUE(engine->waitForStarted());
    // A started process is not yet a working engine, hence the second wait of up to 60 seconds.
    ASSERT_TRUE(waitUntil(test_support::engineRunning, 60000));

    StudioHelperAppDelegate studio(StudioEnvironment::desktop(platform::makeDBusNotificationCenter(), {}));
    StudioViewModel& vm = studio.vm;
    studio.wireViewModelCallbacks();
    studio.registerIPCObservers();
    vm.selectTab(StudioTab::system);
    NimbrelStudioWindowController controller(vm);
    controller.presentWindow(QPointF(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller.window()));
    // The clicks start only when the model shows ultra4k and a delay of 0. The eco and 600
    // expected later are then changes the clicks made.
    studio.sendAction(StudioIPCAction::requestState);
    ASSERT_TRUE(
        waitUntil([&] { return vm.qualityTier() == "ultra4k" && vm.autoSaverSeconds() == 0; }, 30000));

    QQuickItem* root = controller.rootView();
    QQuickItem* scroller = findItem(root, "scroller");
    ASSERT_NE(scroller, nullptr);
    // Scrolls the target into view and clicks its centre. A failed assertion in here leaves only
    // the lambda, not the test.
    const auto click = [&](QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        QQuickItem* content = QQmlProperty::read(scroller, "contentItem").value<QQuickItem*>();
        // Puts the target 60 pixels below the top edge: one at 500 in the content gives 440, and
        // one at 40 gives 0 instead of a negative offset. Events run before the click so that the
        // scene position is taken after scrolling.
        QQmlProperty::write(scroller, "contentY",
                            std::max(0.0, target->mapToItem(content, QPointF(0, 0)).y() - 60));
        QCoreApplication::processEvents();
        QTest::mouseClick(&controller.window(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        QCoreApplication::processEvents();
    };
    const auto segment = [&](const char* control, std::string_view label) {
        return findByProperty(findItem(root, control), "label", platform::qtString(label));
    };
    // Segments are found by their visible label, so the labels must come from the language the
    // studio is showing.
    const auto& settings = AppLocaleStrings::forLanguage(vm.activeLanguage()).settings;

    click(segment("qualityControl", settings.qualityEco));
    click(segment("preventSleepControl", settings.sleepAlwaysAwake));
    click(segment("saverMouseBehaviorControl", settings.saverAllowWaterTouch));
    click(findItem(root, "saverIdleMenu"));
    QQuickItem* tenMinutes = nullptr;
    // The entry is looked up below the window's content item, and must have a height before a
    // click can land on it.
    ASSERT_TRUE(waitUntil([&] {
        tenMinutes = findItem(controller.window().contentItem(), "popupMenuEntry4");
        return tenMinutes && tenMinutes->isVisible() && tenMinutes->height() > 0;
    }));
    QTest::mouseClick(&controller.window(), Qt::LeftButton, {},
                      tenMinutes->mapToScene(QPointF(tenMinutes->width() / 2, 13)).toPoint());
    click(findItem(root, "saverSoundOnlySwitch"));

    // The engine stores each value and its next state confirms it.
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto defaults = engineDefaults();
            // The exit preference is expected to be false, which a missing key might also read as,
            // so its presence is checked too.
            return defaults->stringValue("QualityTierPref") == std::optional<std::string>("eco") &&
                   defaults->integerValue("PreventSleepModePref") == 2 &&
                   defaults->integerValue("AutoSaverSecondsPref") == 600 &&
                   defaults->hasValue("ExitSaverOnClickPref") &&
                   !defaults->boolValue("ExitSaverOnClickPref") &&
                   defaults->boolValue("SoundOnlyInSaverPref");
        },
        30000));
    // One command for each of the five settings, in the order of the clicks.
    const std::vector<std::string> expected{"setQuality", "setSleepPolicy", "setExitOnClick",
                                            "setSaverSeconds", "updateBool"};
    std::vector<std::string> settingsActions;
    for (const std::string& action : actions) {
        // State requests are not caused by the clicked settings, so they are left out of the
        // comparison.
        if (action != "requestState") {
            settingsActions.push_back(action);
        }
    }
    EXPECT_EQ(settingsActions, expected);
    // Closes the circle: the stored values must also come back into the studio's model.
    EXPECT_TRUE(waitUntil([&] { return vm.autoSaverSeconds() == 600 && !vm.exitSaverOnClick(); }));

    // The engine is asked to end and gets up to 30 seconds to do so.
    test_support::signalProcess(engine->processId(), SIGTERM);
    engine->waitForFinished(30000);
}

} // namespace
