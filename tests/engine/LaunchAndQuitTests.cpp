#include "EngineShellTestSupport.h"
#include "FakeSystemServices.h"

#include "shared/link/LinkNotices.h"

#include <QMenu>

namespace {

using namespace shell_test;

TEST(EngineShellLaunch, RunsItsStepsInOrderAndDefersTheRest) {
    engine_test::freshDefaults()->set("NimbrelFirstRunOnboardedV1", true);
    // A pack named on the command line (not a real one: its import is refused).
    const std::filesystem::path pack = std::filesystem::path(std::getenv("HOME")) / "a.zip";
    engine_test::writeFile(pack, "x");
    auto delegate = makeDelegate({"Nimbrel", pack.string()});
    trayOf(*delegate).setCartridgeAlertPresenter([](const std::string&, const std::string&) {});
    delegate->applicationDidFinishLaunching();

    const std::vector<std::string> expected = {"instanceLock",
                                               "sessionKey",
                                               "resources",
                                               "language",
                                               "updateStatusText",
                                               "signalsAndWatchdog",
                                               "kit",
                                               "settings",
                                               "musicAndLooper",
                                               "themes",
                                               "themeProfile",
                                               "commandObserver",
                                               "mainMenu",
                                               "statusItem",
                                               "stages",
                                               "displaySleepAndSound",
                                               "finished",
                                               "housekeeping",
                                               "pendingCartridges"};
    EXPECT_EQ(delegate->engineLifecycle().launchSteps(), expected);
    EXPECT_TRUE(delegate->engineLifecycle().hasFinishedLaunching());
    ASSERT_TRUE(trayOf(*delegate).statusItem());
    EXPECT_EQ(trayOf(*delegate).statusItem()->toolTip(),
              QStringLiteral("Nimbrel — Interactive Wallpaper Studio"));
    EXPECT_EQ(trayOf(*delegate).statusItem()->contextMenu(), trayOf(*delegate).statusMenu());
    const QTimer* housekeeping = delegate->engineLifecycle().housekeepingTimer();
    ASSERT_TRUE(housekeeping);
    EXPECT_TRUE(housekeeping->isActive());
    EXPECT_EQ(housekeeping->interval(), 1600);
    // The packs were taken before the launch returned; their import waits for the next turn.
    EXPECT_TRUE(delegate->engineLifecycle().pendingOpenCartridgeURLs().empty());

    // A second call does nothing.
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(delegate->engineLifecycle().launchSteps().size(), expected.size());
}

TEST(EngineShellLaunch, OpensTheStudioAfterTheFirstLaunchAndOnRequest) {
    struct Case {
        const char* what;
        bool firstRun;
        std::vector<std::string> arguments;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"first run", true, {"Nimbrel"}, true},
        {"a later run", false, {"Nimbrel"}, false},
        {"--open-studio", false, {"Nimbrel", "--open-studio"}, true},
        {"--open-prefs", false, {"Nimbrel", "--open-prefs"}, true},
        {"first run with --open-studio: one opening", true, {"Nimbrel", "--open-studio"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(fakeStudioLog());
        auto defaults = engine_test::freshDefaults();
        defaults->set("NimbrelFirstRunOnboardedV1", !c.firstRun);
        auto delegate = makeDelegate(c.arguments);
        delegate->applicationDidFinishLaunching();
        // Nothing is started before the launch has returned.
        EXPECT_FALSE(delegate->studioProcess().child());
        EXPECT_TRUE(defaults->boolValue("NimbrelFirstRunOnboardedV1"));

        if (c.opens) {
            ASSERT_TRUE(pumpUntil([] { return !fakeStudioLines().empty(); }));
            EXPECT_EQ(fakeStudioLines(),
                      std::vector<std::string>{"started --parent-pid " + std::to_string(::getpid())});
            EXPECT_TRUE(delegate->isStudioRunning());
        } else {
            // Well past the opening's delay, still nothing.
            pumpUntil([] { return false; }, 1000ms);
            EXPECT_FALSE(delegate->studioProcess().child());
            EXPECT_TRUE(fakeStudioLines().empty());
        }
        delegate->performQuitCleanup();
    }
}

TEST(EngineShellQuit, RunsItsStepsOnceInOrder) {
    FakeSystemServices services;
    auto defaults = engine_test::freshDefaults();
    defaults->set("NimbrelFirstRunOnboardedV1", true);
    defaults->set("PreventSleepModePref", std::int64_t{2});
    auto delegate = makeDelegate();
    auto observer = platform::makeDBusNotificationCenter();
    int quitNotices = 0;
    observer->observe("com.nimbrel.studio.ipc.quit.v1", [&](const platform::NotificationUserInfo& info) {
        quitNotices += verifyQuitNotice(info) ? 1 : 0;
    });
    delegate->applicationDidFinishLaunching();
    delegate->openStudio(false);
    ASSERT_TRUE(pumpUntil([] { return !fakeStudioLines().empty(); }));
    ASSERT_NE(delegate->sessionPower().sleepAssertionID(), 0u);

    delegate->performQuitCleanup();
    delegate->performQuitCleanup();
    const std::vector<std::string> expected = {"quitNotice", "studio",      "powerSource",  "themeProfile",
                                               "pond",       "preferences", "displaySleep", "music",
                                               "timers",     "stages",      "watchdog"};
    EXPECT_EQ(delegate->engineLifecycle().quitSteps(), expected);
    EXPECT_EQ(delegate->sessionPower().sleepAssertionID(), 0u);
    EXPECT_FALSE(delegate->engineLifecycle().housekeepingTimer());
    EXPECT_TRUE(pumpUntil([&] { return quitNotices == 1; }));
    EXPECT_TRUE(pumpUntil([] { return fakeStudioLines().size() == 2; }));
    EXPECT_EQ(fakeStudioLines().back(), "terminated");
    EXPECT_EQ(services.with([](auto& s) { return s.calls; }),
              (std::vector<std::string>{"Inhibit 7", "UnInhibit 7"}));
    // Once quit (the relaunch notice leaves the process running), stages and commands do nothing.
    delegate->rebuildStages();
    EXPECT_TRUE(delegate->stageSet().empty());
    EXPECT_EQ(delegate->engineLifecycle().quitSteps().size(), expected.size());
    StudioIPCCommand open;
    open.action = "openStudio";
    delegate->handleStudioCommand(open);
    EXPECT_EQ(fakeStudioLines().size(), 2u);
}

TEST(EngineShellQuit, TheQuitItemEndsTheRunLoopWithStatusZero) {
    engine_test::freshDefaults()->set("NimbrelFirstRunOnboardedV1", true);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    QAction* quit = trayOf(*delegate).statusMenu()->actions().back();
    ASSERT_EQ(quit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    QTimer::singleShot(0, quit, &QAction::trigger);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(delegate->desktopPictures().didCleanlyRestoreOnQuit());
    EXPECT_EQ(delegate->engineLifecycle().quitSteps().size(), 11u);
}

} // namespace
