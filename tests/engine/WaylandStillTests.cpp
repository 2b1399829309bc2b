// The engine on a Wayland compositor that lets no program draw below the desktop (weston, headless,
// with its Xwayland and without): the desktop's picture shows the scene's still, no window of the
// engine shows, and without Xwayland the engine runs on Wayland alone and its studio says so.
#include "platform/DesktopPictures.h"
#include "platform/DesktopSession.h"
#include "platform/NotificationsDBus.h"
#include "platform/UserDefaults.h"
#include "shared/link/CommandChannel.h"
#include "shared/link/StateChannel.h"
#include "tests/engine/DesktopTestWindows.h"
#include "tests/support/EngineProcess.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <xcb/xcb.h>

#include <csignal>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(StageSurfaceChoice, FollowsWhatTheSessionOffers) {
    using platform::StageSurface;
    struct Case {
        platform::DesktopSessionFacts facts;
        StageSurface surface;
    };
    const std::vector<Case> cases = {
        {{false, false, false, false}, StageSurface::x11Window},
        {{false, true, true, true}, StageSurface::x11Window},
        {{true, true, false, false}, StageSurface::layerShell},
        {{true, false, true, true}, StageSurface::gnomeShellExtension},
        {{true, false, true, false}, StageSurface::stillPicture},
        {{true, false, false, true}, StageSurface::stillPicture},
        {{true, false, false, false}, StageSurface::stillPicture},
        // KDE Plasma, X11 or Wayland: our wallpaper plugin, never a surface of the engine's.
        {{false, false, false, false, true}, StageSurface::plasmaWallpaper},
        {{true, true, false, false, true}, StageSurface::plasmaWallpaper},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::chooseStageSurface(c.facts), c.surface)
            << c.facts.wayland << c.facts.layerShell << c.facts.gnomeShell << c.facts.gnomeShellExtensionOn
            << c.facts.plasma;
    }
}

// weston on its headless backend, with its Xwayland (started on the first X client) or without.
// Ends with the object.
class HeadlessWeston {
public:
    enum class X { xwayland, none };
    explicit HeadlessWeston(X x = X::xwayland) {
        socket_ = "wayland-still-" + std::to_string(::getpid());
        weston_.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments = {"--backend=headless-backend.so", "--idle-time=0",
                                 QString::fromStdString("--socket=" + socket_)};
        if (x == X::xwayland) {
            arguments << "--xwayland";
        }
        weston_.start("weston", arguments);
        const QRegularExpression listening("xserver listening on display (:[0-9]+)");
        const fs::path socketFile = fs::path(std::getenv("XDG_RUNTIME_DIR")) / socket_;
        QByteArray log;
        test_support::pumpUntil(
            [&] {
                log += weston_.readAll();
                const auto match = listening.match(QString::fromUtf8(log));
                if (match.hasMatch()) {
                    display_ = match.captured(1).toStdString();
                }
                listening_ = x == X::xwayland ? !display_.empty() : fs::exists(socketFile);
                return listening_ || weston_.state() == QProcess::NotRunning;
            },
            std::chrono::seconds(30));
    }
    ~HeadlessWeston() {
        weston_.terminate();
        if (!weston_.waitForFinished(5000)) {
            weston_.kill();
            weston_.waitForFinished();
        }
    }

    const std::string& socket() const { return socket_; }
    // Xwayland's display, empty when weston did not start or runs without it.
    const std::string& display() const { return display_; }
    // Whether weston took its clients (and started Xwayland where asked).
    bool listening() const { return listening_; }

private:
    QProcess weston_;
    std::string socket_;
    std::string display_;
    bool listening_ = false;
};

// The viewable top-level windows on `display` whose _NET_WM_PID is `pid`, and whether the server
// answered at all.
std::optional<int> viewableWindowsOf(const std::string& display, std::uint32_t pid) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return std::nullopt;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t pidAtom = desktop_test::atom(c, "_NET_WM_PID");
    int count = 0;
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    for (int i = 0; tree != nullptr && i < xcb_query_tree_children_length(tree); ++i) {
        const xcb_window_t window = xcb_query_tree_children(tree)[i];
        auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        auto* owner = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool ours = owner != nullptr && xcb_get_property_value_length(owner) == 4 &&
                          *static_cast<std::uint32_t*>(xcb_get_property_value(owner)) == pid;
        std::free(owner);
        count += viewable && ours ? 1 : 0;
    }
    std::free(tree);
    xcb_disconnect(c);
    return count;
}

std::string shown(const fs::path& file) {
    return test_support::readFile(file);
}

TEST(WaylandStill, WithoutALayerBelowTheDesktopTheDesktopPictureShowsTheStillAndNoWindowShows) {
    int argc = 1;
    char name[] = "wayland_still_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    HeadlessWeston weston;
    ASSERT_FALSE(weston.display().empty()) << "weston runs with Xwayland";
    ::setenv("WAYLAND_DISPLAY", weston.socket().c_str(), 1);
    ::setenv("DISPLAY", weston.display().c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
    ::unsetenv("XDG_SESSION_TYPE");
    const platform::DesktopSessionFacts session = platform::readDesktopSession();
    ASSERT_TRUE(session.wayland);
    ASSERT_FALSE(session.layerShell) << "weston offers no layer below the desktop";

    const fs::path mine = fs::path(std::getenv("HOME")) / "mine.png";
    std::ofstream(mine) << "the user's picture";
    const fs::path pictures = fs::path(std::getenv("HOME")) / "desktop.json";
    std::ofstream(pictures) << "{\"screen\": \"" << mine.string() << "\"}";
    ::setenv(platform::kDesktopPicturesFileVariable, pictures.c_str(), 1);

    auto engine = test_support::startEngine();
    ASSERT_TRUE(engine->waitForStarted());
    ASSERT_TRUE(
        test_support::pumpUntil([] { return test_support::engineRunning(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(
        test_support::pumpUntil([&] { return shown(pictures).find("active_backdrop_") != std::string::npos; },
                                std::chrono::seconds(30)))
        << "the desktop's picture shows the scene's still: " << shown(pictures);
    const auto engineWindows = [&] {
        return viewableWindowsOf(weston.display(), static_cast<std::uint32_t>(engine->processId()));
    };
    ASSERT_TRUE(engineWindows().has_value());
    // The stages are built right after the pictures are set: none shows within seconds.
    EXPECT_FALSE(
        test_support::pumpUntil([&] { return engineWindows().value_or(0) > 0; }, std::chrono::seconds(5)))
        << "no window of the engine shows";
    EXPECT_EQ(engine->state(), QProcess::Running);

    test_support::signalProcess(engine->processId(), SIGTERM);
    ASSERT_TRUE(engine->waitForFinished(60000));
    EXPECT_NE(shown(pictures).find(mine.string()), std::string::npos) << "the user's picture is back";
}

// A command with only its action.
StudioIPCCommand named(std::string action) {
    StudioIPCCommand command;
    command.action = std::move(action);
    return command;
}

TEST(WaylandStill, WithoutXwaylandTheEngineRunsDrawsNothingAndTheStudioShowsTheNotice) {
    int argc = 1;
    char name[] = "wayland_still_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    HeadlessWeston weston(HeadlessWeston::X::none);
    ASSERT_TRUE(weston.listening()) << "weston runs";
    ::setenv("WAYLAND_DISPLAY", weston.socket().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    // Headless weston offers no seat: the studio's text items must not need one.
    ::unsetenv("QT_IM_MODULE");
    ::unsetenv("DISPLAY");
    ::unsetenv("XDG_CURRENT_DESKTOP");
    ::unsetenv("XDG_SESSION_TYPE");
    const platform::DesktopSessionFacts session = platform::readDesktopSession();
    ASSERT_TRUE(session.wayland);
    ASSERT_FALSE(session.layerShell) << "weston offers no layer below the desktop";
    ::setenv(platform::kDesktopPicturesFileVariable, (fs::path(std::getenv("HOME")) / "desktop.json").c_str(),
             1);

    const auto center = platform::makeDBusNotificationCenter();
    ASSERT_TRUE(center);
    std::optional<StudioStateSnapshot> latest;
    int states = 0;
    center->observe(kStudioIPCStateNotification, [&](const platform::NotificationUserInfo& info) {
        if (auto snapshot = decodeStateNotification(info)) {
            latest = std::move(snapshot);
            ++states;
        }
    });
    const auto send = [&](const char* action) {
        sendCommand(*center, named(action));
        center->flush();
    };

    auto engine = test_support::startEngine();
    ASSERT_TRUE(engine->waitForStarted());
    ASSERT_TRUE(test_support::pumpUntil(
        [&] { return test_support::engineRunning() || engine->state() == QProcess::NotRunning; },
        std::chrono::seconds(60)));
    ASSERT_EQ(engine->state(), QProcess::Running)
        << "the engine runs without an X server: " << test_support::readFile(test_support::engineLogFile());
    ASSERT_TRUE(test_support::engineRunning());

    // The studio opens on Wayland and shows the notice of a desktop without a layer below it once.
    send("openStudio");
    ASSERT_TRUE(test_support::pumpUntil(
        [&] {
            send("requestState");
            return test_support::pumpUntil([&] { return latest.has_value(); }, std::chrono::seconds(1));
        },
        std::chrono::seconds(60)))
        << "the studio runs and the engine answers it";
    ASSERT_TRUE(test_support::pumpUntil(
        [&] {
            return platform::UserDefaults::openApplication(platform::DefaultsDomain::studio)
                ->boolValue("NimbrelWaylandStillSceneNoticeShownV1");
        },
        std::chrono::seconds(60)))
        << "the studio shows the notice";

    // No stage draws: over a run of the engine's own round trips its frame count stays nothing.
    for (int round = 0; round < 20; ++round) {
        const int before = states;
        send("requestState");
        ASSERT_TRUE(test_support::pumpUntil([&] { return states > before; }, std::chrono::seconds(30)));
        EXPECT_EQ(latest->stageFramesSubmitted.value_or(0), 0) << "round " << round;
    }
    EXPECT_EQ(engine->state(), QProcess::Running);

    test_support::signalProcess(engine->processId(), SIGTERM);
    ASSERT_TRUE(engine->waitForFinished(60000));
    EXPECT_EQ(engine->exitCode(), 0);
}

} // namespace
