// The screen saver on the test's X server with openbox: its own full-screen windows above every
// other, the keys and clicks that end it, and its start by itself.
#include "DesktopDelegateFixture.h"
#include "SessionPowerTestSupport.h"
#include "engine/DesktopPointer.h"

#include "platform/DesktopWindow.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

namespace {

class ScreenSaver : public desktop_test::DesktopDelegateTest {
protected:
    void SetUp() override {
        DesktopDelegateTest::SetUp();
        delegate->syncGlobalClickMonitor();
        delegate->updateDesktopCursorTimer();
    }
    static void xdotool(const std::string& arguments) {
        ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
    }
    static void xrandrSplit() {
        ASSERT_EQ(std::system("xrandr --setmonitor Left 640/169x800/211+0+0 none && "
                              "xrandr --setmonitor Right 640/169x800/211+640+0 none"),
                  0);
    }
    bool isDesktopWindow(QWindow& window) {
        const auto state = platform::readDesktopWindowState(window.winId());
        return state && state->typeIsDesktop;
    }
};

TEST_F(ScreenSaver, RisesInAWindowOfItsOwnAndEndsOnAKey) {
    MetalStageController& s = stage();
    QWindow* desktopWindow = s.window.get();
    delegate->setScreenSaverActive(true);
    ASSERT_TRUE(delegate->state().isScreenSaverActive);
    ASSERT_TRUE(s.isInSaverWindow());
    EXPECT_NE(s.window.get(), desktopWindow);
    EXPECT_FALSE(isDesktopWindow(*s.window));
    EXPECT_TRUE(s.window->allowKeyFocus);
    EXPECT_TRUE(s.isScreenSaverMode);
    EXPECT_TRUE(s.overlay.bannerVisible()) << "no exit hint";
    EXPECT_TRUE(delegate->saverInput().monitorsKeys() && delegate->saverInput().monitorsMouse());
    EXPECT_FALSE(delegate->desktopPointer().hasClickMonitor());
    EXPECT_FALSE(delegate->desktopPointer().isCursorTimerRunning());
    // The scene runs full screen in the saver's window, with its hint.
    const std::uint64_t frames = s.framesSubmitted;
    ASSERT_TRUE(tickUntil([&] { return s.window->isExposed() && s.framesSubmitted > frames + 2; }));
    EXPECT_EQ(s.window->geometry(), s.screen->geometry());

    // The key reaches the saver once it has the keyboard.
    ASSERT_TRUE(tickUntil([&] { return s.window->isActive(); })) << "the saver window never got the keyboard";
    xdotool("key Escape");
    ASSERT_TRUE(tickUntil([&] { return !delegate->state().isScreenSaverActive; }));
    EXPECT_FALSE(s.isInSaverWindow());
    EXPECT_EQ(s.window.get(), desktopWindow);
    EXPECT_TRUE(isDesktopWindow(*s.window));
    EXPECT_FALSE(s.isScreenSaverMode);
    EXPECT_FALSE(delegate->saverInput().monitorsKeys() || delegate->saverInput().monitorsMouse() ||
                 delegate->saverInput().monitorsDesktopButtons());
    EXPECT_TRUE(delegate->desktopPointer().hasClickMonitor());
    // The cursor poll comes back once the server has taken the saver's window away.
    ASSERT_TRUE(tickUntil([&] { return delegate->desktopPointer().isCursorTimerRunning(); }));
    const std::uint64_t after = s.framesSubmitted;
    ASSERT_TRUE(tickUntil([&] { return s.framesSubmitted > after + 2; }))
        << "the desktop stage draws no more";
}

// Another program that takes the keyboard ends the saver, also one whose window names no process.
TEST_F(ScreenSaver, EndsWhenAnotherProgramTakesTheKeyboard) {
    delegate->observeEngineResignedActive();
    MetalStageController& s = stage();
    delegate->setScreenSaverActive(true);
    ASSERT_TRUE(tickUntil([&] { return s.window->isActive(); })) << "the saver window never got the keyboard";

    QProcess other;
    other.start(QStringLiteral("xmessage"), {QStringLiteral("-name"), QStringLiteral("nimbrel-other"),
                                             QStringLiteral("another program")});
    ASSERT_TRUE(other.waitForStarted());
    QProcess focus;
    focus.start(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--classname"),
                 QStringLiteral("nimbrel-other"), QStringLiteral("windowfocus")});
    EXPECT_TRUE(tickUntil([&] { return !delegate->state().isScreenSaverActive; }));
    EXPECT_FALSE(s.isInSaverWindow());
    focus.kill();
    focus.waitForFinished();
    other.kill();
    other.waitForFinished();
}

TEST_F(ScreenSaver, ClicksAndMovesEndItOnlyAfterTheirGraceAndWhenAllowed) {
    using Mouse = AppDelegate::SaverMouseEvent;
    struct Case {
        const char* what;
        Mouse event;
        double secondsIn;
        int movedBy;
        bool exitOnClick;
        bool ends;
    };
    const std::vector<Case> cases = {
        {"a click after 0.3 s", Mouse::leftDown, 0.3, 0, true, false},
        {"a click after 0.5 s", Mouse::leftDown, 0.5, 0, true, true},
        {"a right click after 0.5 s", Mouse::rightDown, 0.5, 0, true, true},
        {"50 points within the first second", Mouse::moved, 0.9, 50, true, false},
        {"50 points after 1.2 s", Mouse::moved, 1.3, 50, true, true},
        {"30 points after 1.2 s", Mouse::moved, 1.3, 30, true, false},
        {"a click, exits by mouse off", Mouse::leftDown, 2, 0, false, false},
        {"a move, exits by mouse off", Mouse::moved, 2, 50, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xdotool("mousemove 600 400");
        delegate->state().exitSaverOnClick = c.exitOnClick;
        delegate->setScreenSaverActive(true);
        ASSERT_TRUE(delegate->state().isScreenSaverActive);
        delegate->saverInput().entered(AppDelegate::systemUptime() - c.secondsIn, QPointF(600, 400));
        delegate->handleSaverMouseEvent(c.event, QPointF(600 + c.movedBy, 400));
        EXPECT_EQ(!delegate->state().isScreenSaverActive, c.ends);
        delegate->setScreenSaverActive(false);
    }
}

// A real move over the saver's window, told by the window system with its own point.
TEST_F(ScreenSaver, TheMouseMovedFarOverItsWindowEndsIt) {
    xdotool("mousemove 600 400");
    delegate->state().exitSaverOnClick = true;
    delegate->setScreenSaverActive(true);
    ASSERT_TRUE(delegate->state().isScreenSaverActive);
    ASSERT_TRUE(stage().isInSaverWindow());
    ASSERT_TRUE(tickUntil([&] { return stage().window->isExposed(); }));
    delegate->saverInput().entered(AppDelegate::systemUptime() - 2, QPointF(600, 400));
    xdotool("mousemove 700 400");
    EXPECT_TRUE(tickUntil([&] { return !delegate->state().isScreenSaverActive; }));
}

TEST_F(ScreenSaver, MTogglesTheSoundAndAnyOtherKeyEndsIt) {
    MetalStageController& s = stage();
    delegate->setScreenSaverActive(true);
    const bool sound = delegate->state().soundEnabled;
    s.overlay.setBanner(std::nullopt);
    delegate->handleStageKeyDown(SaverCapableWindow::keyM);
    EXPECT_TRUE(delegate->state().isScreenSaverActive);
    EXPECT_EQ(delegate->state().soundEnabled, !sound);
    EXPECT_EQ(platform::UserDefaults::standard()->boolValue(EngineSettings::soundEnabled.name), !sound);
    EXPECT_TRUE(s.overlay.bannerVisible());
    for (std::uint16_t key : {SaverCapableWindow::keyEscape, SaverCapableWindow::keySpace,
                              SaverCapableWindow::keyReturn, std::uint16_t{12}}) {
        delegate->setScreenSaverActive(true);
        delegate->handleStageKeyDown(key);
        EXPECT_FALSE(delegate->state().isScreenSaverActive) << key;
    }
}

TEST_F(ScreenSaver, IsRefusedWhileLockedOrAsleepAndLeftBySleepAndLock) {
    engine_test::setSessionLocked(delegate->sessionPower(), true);
    delegate->setScreenSaverActive(true);
    EXPECT_FALSE(delegate->state().isScreenSaverActive);
    engine_test::setSessionLocked(delegate->sessionPower(), false);
    engine_test::setDisplaysAsleep(delegate->sessionPower(), true);
    delegate->setScreenSaverActive(true);
    EXPECT_FALSE(delegate->state().isScreenSaverActive);
    EXPECT_FALSE(stage().isInSaverWindow());
    engine_test::setDisplaysAsleep(delegate->sessionPower(), false);

    delegate->setScreenSaverActive(true);
    ASSERT_TRUE(delegate->state().isScreenSaverActive);
    delegate->handleScreenLocked();
    EXPECT_FALSE(delegate->state().isScreenSaverActive);
    EXPECT_FALSE(stage().isInSaverWindow());
    EXPECT_TRUE(stage().externalPaused);
}

TEST_F(ScreenSaver, OnOneTargetDisplayTheOthersBlackOutAndDrawNothing) {
    // Two more monitors on the X server's screen, side by side: three displays.
    xrandrSplit();
    ASSERT_TRUE(tickUntil([] { return QGuiApplication::screens().size() == 3; }));
    delegate->rebuildStages();
    ASSERT_EQ(delegate->stageSet().size(), 3u);
    const std::vector<platform::ScreenInfo> screens = delegate->currentScreens();
    int target = -1;
    for (int i = 0; i < 3; ++i) {
        if (screens[static_cast<std::size_t>(i)].name == "Right") {
            target = i;
        }
    }
    ASSERT_GE(target, 0);
    MetalStageController& left = *delegate->stageSet()[target == 0 ? 1 : 0];
    MetalStageController& right = *delegate->stageSet()[static_cast<std::size_t>(target)];
    delegate->state().saverTargetDisplay =
        delegate->screenKey(screens[static_cast<std::size_t>(target)], target);
    delegate->setScreenSaverActive(true);
    ASSERT_TRUE(delegate->state().isScreenSaverActive);

    EXPECT_TRUE(left.isInSaverWindow() && right.isInSaverWindow()) << "every screen is covered";
    EXPECT_TRUE(left.saverBlackoutActive);
    EXPECT_TRUE(left.blackoutCurtainVisible());
    EXPECT_TRUE(left.isHalted());
    EXPECT_TRUE(left.displayLink->isPaused());
    EXPECT_FALSE(left.window->allowKeyFocus);
    EXPECT_FALSE(right.saverBlackoutActive);
    EXPECT_FALSE(right.isHalted());
    EXPECT_TRUE(right.window->allowKeyFocus);
    ASSERT_TRUE(tickUntil([&] { return right.window->isActive(); })) << "the target has no keyboard";
    const std::uint64_t frames = right.framesSubmitted;
    ASSERT_TRUE(tickUntil([&] { return right.framesSubmitted > frames + 2; }));

    delegate->setScreenSaverActive(false);
    EXPECT_FALSE(left.isInSaverWindow() || right.isInSaverWindow());
    EXPECT_FALSE(left.saverBlackoutActive);
    EXPECT_FALSE(left.blackoutCurtainVisible());
    EXPECT_FALSE(left.externalPaused);
    ASSERT_TRUE(tickUntil([&] { return !left.isHalted() && !right.isHalted(); }));
}

TEST_F(ScreenSaver, ANamedDisplayThatIsGoneMakesEveryStageATarget) {
    const std::string key = delegate->screenKey(delegate->currentScreens().front(), 0);
    for (const std::string& target : {std::string("all"), key, std::string("No Such Display")}) {
        delegate->state().saverTargetDisplay = target;
        EXPECT_TRUE(delegate->isSaverTarget(stage())) << target;
    }
}

TEST_F(ScreenSaver, StartsByItselfOnlyWhenInputLaunchAndWakeAreEachLongEnoughAgo) {
    // The delegate was made at the start of the test: wait until it is a second old.
    ASSERT_TRUE(tickUntil(
        [&] { return AppDelegate::systemUptime() - delegate->engineLifecycle().appLaunchUptime() > 1.0; }));
    delegate->sessionPower().displaysWoke(delegate->engineLifecycle().appLaunchUptime());
    struct Case {
        const char* what;
        double after;
        double idle;
        bool wokeJustNow;
        bool starts;
    };
    for (const Case& c :
         {Case{"never with 0", 0, 1000, false, false}, Case{"input too recent", 0.5, 0.2, false, false},
          Case{"woke just now", 0.5, 1000, true, false},
          Case{"launched too recently", 300, 1000, false, false},
          Case{"all long enough ago", 0.5, 1000, false, true}}) {
        SCOPED_TRACE(c.what);
        delegate->state().autoSaverSeconds = c.after;
        delegate->idleSeconds = c.idle;
        delegate->sessionPower().displaysWoke(c.wokeJustNow ? AppDelegate::systemUptime()
                                                            : delegate->engineLifecycle().appLaunchUptime());
        delegate->housekeepingTick();
        EXPECT_EQ(delegate->state().isScreenSaverActive, c.starts);
        delegate->setScreenSaverActive(false);
    }
    // Not while the user paused.
    delegate->sessionPower().setManualPaused(true);
    delegate->housekeepingTick();
    EXPECT_FALSE(delegate->state().isScreenSaverActive);
}

} // namespace
