// The engine on a real KDE Plasma Wayland session (5.27 or 6): plasmashell with its Folder View
// desktop and panel inside a kwin_wayland of the test's own, nested in the test's private X display,
// whose framebuffer file shows what KWin painted (KWin 6 without a GPU composites in software, and
// then has no screenshot interface). The scene shows as Plasma's own wallpaper through our plugin,
// with no surface of the engine's: the desktop shows its frames under the panel, they move, and after
// SIGTERM and SIGKILL the user's wallpaper is back, in both start orders. Behind a maximized or
// full-screen window (a Qt program's: foot, the native terminal here, dies on KWin's nested output)
// no frame is written, as KWin tells through our KWin script, and no other client can say so in
// KWin's stead; nor while the screen locker in KWin has the screen locked. The scene's clock keeps clear
// of the desktop's icons in every row of them.
#include "LogindStandIn.h"
#include "PlasmaTestSupport.h"

#include "tests/support/EngineProcess.h"
#include "tests/support/XvfbFramebuffer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <xcb/xcb.h>

#include <QImage>
#include <QProcess>
#include <QSize>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace plasma_test;

constexpr const char* kKWin = "/usr/bin/kwin_wayland";
constexpr const char* kPlasmaShell = "/usr/bin/plasmashell";
constexpr const char* kActivityManager = "/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd";
constexpr const char* kSocket = "wayland-plasma";

struct WaylandCase {
    std::string name;
    bool plasmaFirst = true;
};

void PrintTo(const WaylandCase& c, std::ostream* out) {
    *out << c.name;
}

// A Plasma Wayland session of the test's own: KWin with an output of each size of `outputs`, side by
// side, each a window of the test's X display at the same place and size as in KWin's layout.
class WaylandSession : public ::testing::Test {
protected:
    // `lockScreen`: KWin with its screen locker, logind's part in it from the test's stand-in.
    void startSession(const std::vector<QSize>& outputs, bool lockScreen = false) {
        for (const char* program : {kKWin, kPlasmaShell, kActivityManager}) {
            if (!fs::exists(program)) {
                GTEST_SKIP() << program
                             << " is not installed (Debian: plasma-workspace, plasma-desktop, kwin-wayland)";
            }
        }
        enterPlasmaSession();
        // KWin runs from a copy: Debian gives kwin_wayland a file capability a container may refuse.
        const fs::path kwinCopy = fs::path(std::getenv("HOME")) / "kwin" / "kwin_wayland";
        fs::create_directories(kwinCopy.parent_path());
        fs::copy_file(kKWin, kwinCopy, fs::copy_options::overwrite_existing);
        QStringList command = {QString::fromStdString(kwinCopy.string()),
                               "--x11-display",
                               qEnvironmentVariable("DISPLAY"),
                               "--width",
                               QString::number(outputs.front().width()),
                               "--height",
                               QString::number(outputs.front().height()),
                               "--output-count",
                               QString::number(outputs.size()),
                               "--socket",
                               kSocket,
                               "--no-global-shortcuts"};
        QString systemBus;
        if (lockScreen) {
            systemBus = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
            logind = std::make_unique<LogindStandIn>(systemBus);
            ASSERT_TRUE(logind->registered());
        } else {
            command << "--no-lockscreen";
        }
        kwin = start(command, false, systemBus);
        const fs::path socket = fs::path(std::getenv("XDG_RUNTIME_DIR")) / kSocket;
        ASSERT_TRUE(test_support::pumpUntil([&] { return fs::exists(socket); }, std::chrono::seconds(60)))
            << "kwin_wayland did not start";
        if (outputs.size() > 1) {
            ASSERT_TRUE(placeOutputWindows(outputs)) << "KWin's output windows are not there";
        }
        activities = start({kActivityManager});
        kded = start({kdedProgram()});
    }

    void TearDown() override {
        for (std::unique_ptr<QProcess>* process : {&engine, &plasma, &kded, &activities, &kwin}) {
            stopProgram(*process);
        }
        logind.reset();
    }

    // KWin makes one window an output, in the order of its outputs (so the oldest window, with the
    // lowest id, is the first output), all at the display's top left and of the first one's size: each
    // goes to its output's place, and KWin gives an output the size its window takes.
    static bool placeOutputWindows(const std::vector<QSize>& outputs) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c) != 0) {
            xcb_disconnect(c);
            return false;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 12, "_NET_WM_NAME"), nullptr);
        const xcb_atom_t netName = atom != nullptr ? atom->atom : static_cast<xcb_atom_t>(XCB_ATOM_WM_NAME);
        std::free(atom);
        std::vector<xcb_window_t> windows;
        const bool found = test_support::pumpUntil(
            [&] {
                windows.clear();
                xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
                if (tree == nullptr) {
                    return false;
                }
                const xcb_window_t* children = xcb_query_tree_children(tree);
                for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
                    xcb_get_property_reply_t* name = xcb_get_property_reply(
                        c, xcb_get_property(c, 0, children[i], netName, XCB_ATOM_ANY, 0, 256), nullptr);
                    if (name != nullptr) {
                        const std::string text(static_cast<const char*>(xcb_get_property_value(name)),
                                               static_cast<std::size_t>(xcb_get_property_value_length(name)));
                        if (text.starts_with("KDE Wayland Compositor")) {
                            windows.push_back(children[i]);
                        }
                    }
                    std::free(name);
                }
                std::free(tree);
                return windows.size() == outputs.size();
            },
            std::chrono::seconds(30));
        std::sort(windows.begin(), windows.end());
        std::uint32_t x = 0;
        for (std::size_t i = 0; found && i < windows.size(); ++i) {
            const std::uint32_t place[] = {x, 0, static_cast<std::uint32_t>(outputs[i].width()),
                                           static_cast<std::uint32_t>(outputs[i].height())};
            xcb_configure_window(c, windows[i],
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                     XCB_CONFIG_WINDOW_HEIGHT,
                                 place);
            x += place[2];
        }
        // A round trip: the moves are done once it answers.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
        return found;
    }

    // A program of the Wayland session: KWin's socket, no X display (KWin itself: the test's X
    // display, which it draws into); `systemBus`, where given, as its system bus.
    static std::unique_ptr<QProcess> start(const QStringList& command, bool client = true,
                                           const QString& systemBus = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (client) {
            environment.remove("DISPLAY");
        }
        environment.remove("ORVANTA_TEST_MODE");
        environment.insert("XDG_SESSION_TYPE", "wayland");
        if (!systemBus.isEmpty()) {
            environment.insert("DBUS_SYSTEM_BUS_ADDRESS", systemBus);
        }
        if (client) {
            environment.insert("WAYLAND_DISPLAY", kSocket);
            environment.insert("QT_QPA_PLATFORM", "wayland");
        } else {
            environment.remove("WAYLAND_DISPLAY");
            environment.remove("QT_QPA_PLATFORM");
        }
        return startProgram(command, environment);
    }

    static void stop(std::unique_ptr<QProcess>& process) { stopProgram(process); }

    // What KWin shows now in `area` of its layout, which its output windows show at the same place.
    static QImage screenshot(const QRect& area = QRect(0, 0, 1280, 800)) {
        const QImage screen = test_support::screenFromFramebuffer();
        return screen.isNull() ? screen : screen.copy(area).convertToFormat(QImage::Format_RGB32);
    }

    void startPlasma(int screens = 1) {
        plasma = start({kPlasmaShell, "--no-respawn"});
        ASSERT_NO_FATAL_FAILURE(waitForPlasmaDesktop(*plasma, screens));
    }

    void startEngine() {
        auto defaults = platform::UserDefaults::openApplication(platform::DefaultsDomain::engine);
        defaults->set("NimbrelFirstRunOnboardedV1", true);
        defaults->flush();
        engine = start({NIMBREL_BUILD_DIR "/bin/Nimbrel"});
        ASSERT_NO_FATAL_FAILURE(waitForEngine(*engine));
    }

    void waitForOurWallpaper() {
        ASSERT_NO_FATAL_FAILURE(waitForOurPlugin());
        ASSERT_TRUE(test_support::pumpUntil([] { return !newestFrame().empty(); }, std::chrono::seconds(60)))
            << "no frame reaches our plugin";
    }

    std::unique_ptr<LogindStandIn> logind;
    std::unique_ptr<QProcess> kwin;
    std::unique_ptr<QProcess> activities;
    std::unique_ptr<QProcess> kded;
    std::unique_ptr<QProcess> plasma;
    std::unique_ptr<QProcess> engine;
};

class PlasmaWayland : public WaylandSession, public ::testing::WithParamInterface<WaylandCase> {
protected:
    void SetUp() override { startSession({QSize(1280, 800)}); }
};

TEST_P(PlasmaWayland, TheSceneIsPlasmasWallpaperAndTheUsersComesBack) {
    ASSERT_NO_FATAL_FAILURE(startPlasma());
    const std::optional<platform::DesktopPicture> users = wallpaper();
    ASSERT_TRUE(users);
    if (!GetParam().plasmaFirst) {
        stop(plasma);
    }
    ASSERT_NO_FATAL_FAILURE(startEngine());
    if (!plasma) {
        ASSERT_NO_FATAL_FAILURE(startPlasma());
    }
    ASSERT_NO_FATAL_FAILURE(waitForOurWallpaper());

    // No surface of the engine's lies over Plasma's panel.
    ASSERT_NO_FATAL_FAILURE(
        expectTheSceneUnderThePanel([] { return screenshot(); }, std::chrono::seconds(90)));

    expectTheUsersWallpaperBack(engine, *users, [&] {
        ASSERT_NO_FATAL_FAILURE(startEngine());
        ASSERT_NO_FATAL_FAILURE(waitForOurWallpaper());
    });
}

INSTANTIATE_TEST_SUITE_P(StartOrders, PlasmaWayland,
                         ::testing::Values(WaylandCase{"PlasmaFirst", true},
                                           WaylandCase{"EngineFirst", false}),
                         [](const ::testing::TestParamInfo<WaylandCase>& info) { return info.param.name; });

// Behind a maximized and a full-screen window (a Qt program of the tests' own, a native Wayland
// client) the stage writes no frame, and draws again once the window is gone.
class PlasmaWaylandWindows : public WaylandSession {
protected:
    void SetUp() override { startSession({QSize(1280, 800)}); }

    // KWin runs a script of ours.
    static bool scriptLoaded() {
        QDBusMessage ask = QDBusMessage::createMethodCall("org.kde.KWin", "/Scripting",
                                                          "org.kde.kwin.Scripting", "isScriptLoaded");
        ask << QStringLiteral("nimbrel-stage-coverage");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(ask, QDBus::Block, 10000);
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
               reply.arguments().first().toBool();
    }
};

// KWin with its screen locker, as Plasma's Wayland session runs it.
class PlasmaWaylandLock : public WaylandSession {
protected:
    void SetUp() override { startSession({QSize(1280, 800)}, true); }
};

// While the screen is locked the stage writes no frame; after the unlock the scene shows again, and
// the user's own wallpaper still comes back after SIGTERM and SIGKILL.
TEST_F(PlasmaWaylandLock, TheLockedScreenHaltsTheStageUntilTheUnlock) {
    ASSERT_NO_FATAL_FAILURE(startPlasma());
    const std::optional<platform::DesktopPicture> users = wallpaper();
    ASSERT_TRUE(users);
    ASSERT_NO_FATAL_FAILURE(startEngine());
    ASSERT_NO_FATAL_FAILURE(waitForOurWallpaper());
    ASSERT_NO_FATAL_FAILURE(
        expectNoFrameWhileLocked([&] { logind->sendUnlock(); }, [] { return screenshot(); }));
    expectTheUsersWallpaperBack(engine, *users, [&] {
        ASSERT_NO_FATAL_FAILURE(startEngine());
        ASSERT_NO_FATAL_FAILURE(waitForOurWallpaper());
    });
}

// With the desktop's icons in several rows the scene's clock keeps clear of all of them.
TEST_F(PlasmaWaylandWindows, TheClockKeepsClearOfEveryRowOfIcons) {
    putFilesOnTheDesktop(21);
    ASSERT_NO_FATAL_FAILURE(startPlasma());
    ASSERT_NO_FATAL_FAILURE(startEngine());
    ASSERT_NO_FATAL_FAILURE(waitForOurWallpaper());
    expectTheClockClearOfEveryRowOfIcons([] { return screenshot(); });
}

// After the engine's SIGKILL its watchdog has KWin let go of the engine's script (which would go on
// watching windows and calling a name that is gone), and the script's file goes.
TEST_F(PlasmaWaylandWindows, AKilledEnginesScriptGoes) {
    ASSERT_NO_FATAL_FAILURE(startPlasma());
    ASSERT_NO_FATAL_FAILURE(startEngine());
    ASSERT_NO_FATAL_FAILURE(waitForOurWallpaper());
    const fs::path scriptFile =
        fs::path(std::getenv("XDG_RUNTIME_DIR")) / "Nimbrel" / "kwin" / "stage-coverage.js";
    ASSERT_TRUE(test_support::pumpUntil([&] { return fs::exists(scriptFile) && scriptLoaded(); },
                                        std::chrono::seconds(30)))
        << "KWin does not run the engine's script";
    engine->kill();
    ASSERT_TRUE(engine->waitForFinished(60000));
    EXPECT_TRUE(test_support::pumpUntil([] { return !scriptLoaded(); }, std::chrono::seconds(40)))
        << "KWin still runs the script of the engine that was killed";
    EXPECT_TRUE(test_support::pumpUntil([&] { return !fs::exists(scriptFile); }, std::chrono::seconds(40)));
}

TEST_F(PlasmaWaylandWindows, ACoveringWindowHaltsTheStage) {
    ASSERT_NO_FATAL_FAILURE(startPlasma());
    ASSERT_NO_FATAL_FAILURE(startEngine());
    ASSERT_NO_FATAL_FAILURE(waitForOurWallpaper());

    // Another client than KWin that says the screen is covered, with the token of the engine's script
    // (which a program of the user's can read), halts nothing.
    const fs::path scriptFile =
        fs::path(std::getenv("XDG_RUNTIME_DIR")) / "Nimbrel" / "kwin" / "stage-coverage.js";
    ASSERT_TRUE(test_support::pumpUntil([&] { return fs::exists(scriptFile); }, std::chrono::seconds(30)))
        << "the engine gave KWin no script";
    std::stringstream text;
    text << std::ifstream(scriptFile).rdbuf();
    const auto quoted = [&](const std::string& name) {
        const std::string lead = "var " + name + " = \"";
        const std::size_t at = text.str().find(lead);
        const std::size_t end = at == std::string::npos ? at : text.str().find('"', at + lead.size());
        return end == std::string::npos ? std::string()
                                        : text.str().substr(at + lead.size(), end - at - lead.size());
    };
    const std::string service = quoted("service");
    const std::string token = quoted("token");
    ASSERT_FALSE(service.empty() || token.empty()) << text.str();
    QDBusMessage forged = QDBusMessage::createMethodCall(
        QString::fromStdString(service), "/com/nimbrel/KWinCoverage", "com.nimbrel.KWinCoverage", "Report");
    forged << QString::fromStdString(token) << QStringLiteral("0 0 1280 800");
    EXPECT_EQ(QDBusConnection::sessionBus().call(forged, QDBus::Block, 10000).type(),
              QDBusMessage::ReplyMessage);
    // Ten more frames: more than a halted stage still writes (the one being drawn, the one waiting to
    // be written, its parked one).
    std::string seen = newestFrame();
    int frames = 0;
    EXPECT_TRUE(test_support::pumpUntil(
        [&] {
            if (const std::string now = newestFrame(); now != seen) {
                seen = now;
                ++frames;
            }
            return frames >= 10;
        },
        std::chrono::seconds(90)))
        << "another client's report halts the stage (" << frames << " frames after it)";

    expectNoFrameBehindACoveringWindow([](const QStringList& command) { return start(command); },
                                       [] { return screenshot(); });

    // At quit KWin lets go of the script, and its file goes.
    EXPECT_TRUE(scriptLoaded()) << "KWin does not run the engine's script";
    test_support::signalProcess(engine->processId(), SIGTERM);
    ASSERT_TRUE(engine->waitForFinished(60000));
    EXPECT_FALSE(scriptLoaded()) << "KWin still runs the script of the engine that quit";
    EXPECT_FALSE(fs::exists(scriptFile));
}

} // namespace

namespace {

// Two screens of Plasma's Wayland session side by side, of two sizes: KWin's outputs "X11-0" and
// "X11-1".
const std::vector<QSize> kOutputs = {QSize(640, 400), QSize(480, 300)};

struct ScreensCase {
    std::string name;
    // The user makes the right-hand output the primary one (the first in Plasma's order), so that
    // Plasma numbers the screens the other way round from KWin's own order of its outputs: before the
    // engine starts, or while it runs.
    bool rightPrimaryAtStart = false;
    bool rightPrimaryWhileRunning = false;
};

void PrintTo(const ScreensCase& c, std::ostream* out) {
    *out << c.name;
}

// A desktop of Plasma's with our wallpaper settings as it holds them.
struct OurDesktop {
    int screen = -1;
    std::string plugin;
    std::string still;
    std::string frames;
};

std::vector<OurDesktop> ourDesktops() {
    const auto output = evaluate("var out = [];\n"
                                 "var ds = desktops();\n"
                                 "for (var i = 0; i < ds.length; i++) {\n"
                                 "  var d = ds[i];\n"
                                 "  d.currentConfigGroup = [\"Wallpaper\", \"" +
                                 std::string(platform::kPlasmaWallpaperPlugin) +
                                 "\", \"General\"];\n"
                                 "  out.push({screen: d.screen, plugin: String(d.wallpaperPlugin),\n"
                                 "            still: String(d.readConfig(\"Still\")),\n"
                                 "            frames: String(d.readConfig(\"Frames\"))});\n"
                                 "}\n"
                                 "print(JSON.stringify(out));\n");
    std::vector<OurDesktop> desktops;
    const nlohmann::json list = output ? nlohmann::json::parse(*output, nullptr, false) : nlohmann::json();
    for (const auto& item : list.is_array() ? list : nlohmann::json::array()) {
        if (item.is_object() && item.value("screen", nlohmann::json()).is_number_integer()) {
            desktops.push_back({item["screen"].get<int>(), item.value("plugin", ""), item.value("still", ""),
                                item.value("frames", "")});
        }
    }
    std::sort(desktops.begin(), desktops.end(),
              [](const OurDesktop& a, const OurDesktop& b) { return a.screen < b.screen; });
    return desktops;
}

std::vector<platform::PlasmaScreen> plasmaScreensInOrder() {
    std::vector<platform::PlasmaScreen> screens = platform::plasmaScreens();
    std::sort(
        screens.begin(), screens.end(),
        [](const platform::PlasmaScreen& a, const platform::PlasmaScreen& b) { return a.number < b.number; });
    return screens;
}

// Plasma's screens with the left or the right output primary (Plasma's screen 0).
std::vector<platform::PlasmaScreen> expectedScreens(bool rightPrimary) {
    const platform::PlasmaRect left{0, 0, double(kOutputs[0].width()), double(kOutputs[0].height())};
    const platform::PlasmaRect right{double(kOutputs[0].width()), 0, double(kOutputs[1].width()),
                                     double(kOutputs[1].height())};
    return rightPrimary ? std::vector<platform::PlasmaScreen>{{0, right}, {1, left}}
                        : std::vector<platform::PlasmaScreen>{{0, left}, {1, right}};
}

QRect rectOf(const platform::PlasmaRect& r) {
    return QRect(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                 static_cast<int>(r.height));
}

class PlasmaWaylandScreens : public WaylandSession, public ::testing::WithParamInterface<ScreensCase> {
protected:
    void SetUp() override { startSession(kOutputs); }

    static void makeRightPrimary() {
        std::unique_ptr<QProcess> priority = start({kDoctor, "output.X11-1.priority.1"});
        ASSERT_TRUE(priority->waitForFinished(60000));
        EXPECT_EQ(priority->exitCode(), 0);
    }

    static void waitForScreens(const std::vector<platform::PlasmaScreen>& expected) {
        ASSERT_TRUE(test_support::pumpUntil([&] { return plasmaScreensInOrder() == expected; },
                                            std::chrono::seconds(60)))
            << "Plasma's screens: " << ::testing::PrintToString(plasmaScreensInOrder());
    }

    // Each of Plasma's screens shows the engine's frames of its own size, drawn for it, by Plasma's
    // number of it; the primary screen shows the theme's own scene and the other its panorama; the
    // primary's panel and the desktop's icons lie above the scene.
    static void expectEachScreensOwnScene(const std::vector<platform::PlasmaScreen>& screens) {
        const auto sized = [](const platform::PlasmaScreen& s) {
            return newestFrameImage(s.number).size() == rectOf(s.geometry).size();
        };
        const auto stills = [](const std::vector<OurDesktop>& desktops) {
            return desktops.size() == 2 && desktops[0].still.find("panorama") == std::string::npos &&
                   desktops[1].still.find("_panorama") != std::string::npos;
        };
        EXPECT_TRUE(test_support::pumpUntil(
            [&] {
                const std::vector<OurDesktop> desktops = ourDesktops();
                return desktops.size() == 2 &&
                       std::all_of(desktops.begin(), desktops.end(),
                                   [](const OurDesktop& d) {
                                       return d.plugin == platform::kPlasmaWallpaperPlugin;
                                   }) &&
                       stills(desktops) && std::all_of(screens.begin(), screens.end(), sized);
            },
            std::chrono::seconds(90)))
            << "our wallpaper, its stills (the primary screen's of the theme's own scene, the other's its "
               "panorama) or its frames of each screen's size are not on Plasma's screens; frames "
            << newestFrameImage(0).width() << "x" << newestFrameImage(0).height() << " and "
            << newestFrameImage(1).width() << "x" << newestFrameImage(1).height();

        // In pixels: each screen shows the frames of its own number, not the other screen's.
        for (const platform::PlasmaScreen& screen : screens) {
            const QRect area = rectOf(screen.geometry);
            const QRect scene(area.width() * 3 / 10, area.height() / 4, area.width() * 2 / 3,
                              area.height() * 3 / 5);
            double own = 1;
            double other = 0;
            EXPECT_TRUE(test_support::pumpUntil(
                [&] {
                    const QImage shown = screenshot(area);
                    const QImage ownFrame = newestFrameImage(screen.number);
                    const QImage otherFrame =
                        newestFrameImage(1 - screen.number).scaled(shown.size(), Qt::IgnoreAspectRatio);
                    if (shown.isNull() || ownFrame.size() != shown.size() ||
                        otherFrame.size() != shown.size()) {
                        return false;
                    }
                    own = changedShare(shown, ownFrame, scene);
                    other = changedShare(shown, otherFrame, scene);
                    return own < 0.25 && other > 0.4;
                },
                std::chrono::seconds(90)))
                << "Plasma's screen " << screen.number << " does not show its own frames (" << own
                << " of its pixels differ from them, " << other << " from the other screen's)";
        }

        const QRect primary = rectOf(screens.front().geometry);
        int icons = 0;
        double panel = 0;
        EXPECT_TRUE(test_support::pumpUntil(
            [&] {
                const QImage shown = screenshot(primary);
                const QImage frame = newestFrameImage(0);
                if (shown.isNull() || frame.size() != shown.size()) {
                    return false;
                }
                icons = desktopIcons(shown, frame).pixels;
                panel =
                    changedShare(shown, frame, QRect(100, primary.height() - 30, primary.width() - 200, 20));
                return icons > 1500 && panel > 0.5;
            },
            std::chrono::seconds(60)))
            << "on the primary screen " << icons << " pixels of the icons' pages show, and " << panel
            << " of the panel's";
    }

    static constexpr const char* kDoctor = "/usr/bin/kscreen-doctor";
};

TEST_P(PlasmaWaylandScreens, EachScreenShowsItsOwnScene) {
    const ScreensCase& c = GetParam();
    if ((c.rightPrimaryAtStart || c.rightPrimaryWhileRunning) && !fs::exists(kDoctor)) {
        GTEST_SKIP() << kDoctor
                     << " is not installed (Debian 12: libkf5screen-bin, Debian 13: libkscreen-bin)";
    }
    ASSERT_NO_FATAL_FAILURE(startPlasma(2));
    if (c.rightPrimaryAtStart) {
        ASSERT_NO_FATAL_FAILURE(makeRightPrimary());
    }
    ASSERT_NO_FATAL_FAILURE(waitForScreens(expectedScreens(c.rightPrimaryAtStart)));
    ASSERT_NO_FATAL_FAILURE(startEngine());
    ASSERT_NO_FATAL_FAILURE(expectEachScreensOwnScene(expectedScreens(c.rightPrimaryAtStart)));
    if (c.rightPrimaryWhileRunning) {
        ASSERT_NO_FATAL_FAILURE(makeRightPrimary());
        ASSERT_NO_FATAL_FAILURE(waitForScreens(expectedScreens(true)));
        ASSERT_NO_FATAL_FAILURE(expectEachScreensOwnScene(expectedScreens(true)));
    }
}

INSTANTIATE_TEST_SUITE_P(Primary, PlasmaWaylandScreens,
                         ::testing::Values(ScreensCase{"LeftPrimary", false, false},
                                           ScreensCase{"RightPrimary", true, false},
                                           ScreensCase{"RightPrimaryWhileRunning", false, true}),
                         [](const ::testing::TestParamInfo<ScreensCase>& info) { return info.param.name; });

} // namespace
