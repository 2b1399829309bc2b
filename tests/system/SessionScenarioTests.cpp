// How the two programs start and end together: the first start, quitting from the studio, an engine
// killed outright, the studio's window closed, and a second studio started beside the first.
#include "DesktopSession.h"
#include "tests/support/ProcessTestSupport.h"

#include <QWidget>

#include <sstream>

namespace system_test {
namespace {

// The time a process started, in clock ticks since boot (field 22 of its stat).
long long startTicks(long pid) {
    const std::string stat = test_support::readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 22) {
            return std::stoll(field);
        }
    }
    return -1;
}

using SessionScenario = DesktopSession;

TEST_F(SessionScenario, FirstStartShowsTheWallpaperAndTheTrayIconThenOpensTheStudio) {
    startEngine({}, true);
    // Below the icons: the engine's desktop window on the screen, its picture on the desktop, its
    // icon in the tray.
    EXPECT_TRUE(pumpUntil([&] { return !x.desktopWindowsOf(enginePid()).empty(); }));
    EXPECT_TRUE(pumpUntil([&] { return !desktopShows().empty() && !userPictureShown(); })) << desktopShows();
    EXPECT_TRUE(pumpUntil([&] { return x.dockedIcon(enginePid()).has_value(); }));

    // Then the studio, in front, asking for the state.
    ASSERT_TRUE(studioOpens());
    const std::optional<xcb_window_t> window = studioWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(pumpUntil([&] { return x.activeWindow() == window; }));
    EXPECT_EQ(link.latest->activeThemeId, "01-velmora");
    // Started after the engine's launch, never before the delay that follows it.
    const double ticksPerSecond = static_cast<double>(::sysconf(_SC_CLK_TCK));
    EXPECT_GE(static_cast<double>(startTicks(studioPid()) - startTicks(enginePid())) / ticksPerSecond, 0.34);
    EXPECT_EQ(platform::UserDefaults::openApplication(platform::DefaultsDomain::engine)
                  ->boolValue("NimbrelFirstRunOnboardedV1"),
              true);
}

TEST_F(SessionScenario, QuitFromTheStudioEndsBothAndGivesThePicturesBack) {
    startEngine({"--open-studio"});
    ASSERT_TRUE(studioOpens());
    ASSERT_TRUE(pumpUntil([] { return !desktopShows().empty() && !userPictureShown(); }));
    const long studio = studioPid();
    long watchdog = -1;
    ASSERT_TRUE(pumpUntil([&] { return (watchdog = watchdogPid()) > 0; }));

    ASSERT_TRUE(pressKeysIn(*studioWindow(), "ctrl+q"));
    ASSERT_TRUE(pumpUntil([&] { return engine->state() == QProcess::NotRunning; }));
    EXPECT_EQ(engine->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(engine->exitCode(), 0);
    EXPECT_TRUE(pumpUntil([&] { return processEnded(studio) && processEnded(watchdog); }));
    EXPECT_EQ(link.countOf("quitEngine"), 1u);
    EXPECT_TRUE(userPictureShown()) << desktopShows();
    EXPECT_EQ(restores(), 1u);
    EXPECT_EQ(occurrences("] Quit cleanup done\n"), 1u);
    EXPECT_FALSE(x.dockedIcon(enginePid()).has_value());
}

TEST_F(SessionScenario, AKilledEngineEndsTheStudioAndItsWatchdogGivesThePicturesBack) {
    startEngine({"--open-studio"});
    ASSERT_TRUE(studioOpens());
    ASSERT_TRUE(pumpUntil([] { return !desktopShows().empty() && !userPictureShown(); }));
    const long studio = studioPid();
    long watchdog = -1;
    ASSERT_TRUE(
        pumpUntil([&] { return (watchdog = watchdogPid()) > 0 && test_support::holdsPidfd(watchdog); }));

    test_support::signalProcess(engine->processId(), SIGKILL);
    ASSERT_TRUE(engine->waitForFinished(60000));
    EXPECT_TRUE(pumpUntil([&] { return processEnded(studio); }));
    EXPECT_TRUE(pumpUntil(userPictureShown)) << desktopShows();
    EXPECT_TRUE(pumpUntil([&] { return processEnded(watchdog); }));
    EXPECT_EQ(restores(), 1u);
    // The engine never reached its own quit.
    EXPECT_EQ(occurrences("] Quit cleanup done\n"), 0u);
}

TEST_F(SessionScenario, ClosingTheStudiosWindowEndsOnlyTheStudio) {
    startEngine({"--open-studio"});
    ASSERT_TRUE(studioOpens());
    const long first = studioPid();

    // The window manager's close (what its title bar's button and Alt+F4 do). Asked for as a pager
    // asks, not through Alt+F4: a fresh Xvfb's openbox does not always hold the key's grab, and then
    // the keys reach the studio's window itself.
    const xcb_window_t window = *studioWindow();
    ASSERT_TRUE(x.askWindowManagerToClose(window));
    // Gone and reaped by the engine (its last threads may outlive its main thread a moment).
    ASSERT_TRUE(pumpUntil([&] { return !fs::exists("/proc/" + std::to_string(first)); }))
        << "the studio's window " << window << " is " << (studioWindow() ? "still there" : "gone")
        << ", the active window " << x.activeWindow().value_or(XCB_NONE) << "; "
        << test_support::describeProcess(first) << " the engine's "
        << test_support::describeProcess(engine->processId());
    EXPECT_EQ(engine->state(), QProcess::Running);
    EXPECT_FALSE(userPictureShown());
    EXPECT_TRUE(x.dockedIcon(enginePid()).has_value());
    EXPECT_EQ(link.countOf("quitEngine"), 0u);

    // The engine opens a new one when asked again.
    ASSERT_TRUE(openStudio());
    EXPECT_NE(studioPid(), first);
}

TEST_F(SessionScenario, ASecondStudioBringsTheFirstForwardAndEnds) {
    startEngine({"--open-studio"});
    ASSERT_TRUE(studioOpens());
    const long first = studioPid();
    const xcb_window_t window = *studioWindow();

    // Another window of the session in front of it.
    QWidget other;
    other.setWindowTitle(QStringLiteral("Another application"));
    other.resize(400, 300);
    other.show();
    const auto otherWindow = static_cast<xcb_window_t>(other.winId());
    const auto putOtherInFront = [&] {
        ASSERT_EQ(std::system(("xdotool windowactivate --sync " + std::to_string(otherWindow)).c_str()), 0);
        ASSERT_TRUE(pumpUntil([&] { return x.activeWindow() == otherWindow; }));
    };

    // Once through a second engine asked for the studio, once through a second studio.
    putOtherInFront();
    auto secondEngine = startProgram(QStringLiteral("Nimbrel"), {QStringLiteral("--open-studio")});
    ASSERT_TRUE(pumpUntil([&] { return secondEngine->state() == QProcess::NotRunning; }));
    EXPECT_EQ(secondEngine->exitCode(), 0);
    EXPECT_TRUE(pumpUntil([&] { return x.activeWindow() == window; }));

    putOtherInFront();
    const int focusBefore = link.focusRequests;
    auto secondStudio = startProgram(QStringLiteral("NimbrelStudio"), {});
    ASSERT_TRUE(pumpUntil([&] { return secondStudio->state() == QProcess::NotRunning; }));
    EXPECT_EQ(secondStudio->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(secondStudio->exitCode(), 0);
    EXPECT_GT(link.focusRequests, focusBefore);
    EXPECT_TRUE(pumpUntil([&] { return x.activeWindow() == window; }));

    // Still the one studio, which alone asked for the state.
    EXPECT_EQ(studioPid(), first);
    EXPECT_EQ(childrenNamed(engine->processId(), "NimbrelStudio").size(), 1u);
    EXPECT_EQ(studioRequests(), 1u);
}

TEST_F(SessionScenario, OpeningTheStudioBringsItsWindowToTheWorkspaceTheUserIsOn) {
    startEngine({"--open-studio"});
    ASSERT_TRUE(studioOpens());
    const xcb_window_t window = *studioWindow();
    ASSERT_EQ(x.currentWorkspace(), 0u);

    // The user left the studio on the second workspace and works on the first.
    ASSERT_EQ(std::system(("xdotool set_desktop_for_window " + std::to_string(window) + " 1").c_str()), 0);
    ASSERT_TRUE(pumpUntil([&] { return x.workspaceOf(window) == 1u && !x.viewable(window); }));
    ASSERT_EQ(x.currentWorkspace(), 0u);

    // Opened again from the engine, as the tray's item and the launcher do.
    send(named("openStudio"));
    EXPECT_TRUE(pumpUntil([&] { return x.workspaceOf(window) == 0u && x.activeWindow() == window; }))
        << "on workspace " << x.workspaceOf(window).value_or(99);
    EXPECT_TRUE(x.viewable(window));
    EXPECT_EQ(x.currentWorkspace(), 0u);
}

} // namespace
} // namespace system_test
