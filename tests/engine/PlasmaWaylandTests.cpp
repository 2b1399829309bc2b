// The engine on a real KDE Plasma Wayland session (5.27 or 6): plasmashell with its Folder View
// desktop and panel inside a kwin_wayland of the test's own, nested in the test's private X display,
// whose framebuffer file shows what KWin painted (KWin 6 without a GPU composites in software, and
// then has no screenshot interface). The scene shows as Plasma's own wallpaper through our plugin,
// with no surface of the engine's: the desktop shows its frames under the panel, they move, and after
// SIGTERM and SIGKILL the user's wallpaper is back, in both start orders. (foot, the native terminal
// here, dies on KWin's nested output, so the window above the desktop is the X11 test's.)
#include "PlasmaTestSupport.h"

#include "tests/support/EngineProcess.h"
#include "tests/support/XvfbFramebuffer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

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

class PlasmaWayland : public ::testing::TestWithParam<WaylandCase> {
protected:
    void SetUp() override {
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
        kwin = start({QString::fromStdString(kwinCopy.string()), "--x11-display",
                      qEnvironmentVariable("DISPLAY"), "--width", "1280", "--height", "800", "--socket",
                      kSocket, "--no-lockscreen", "--no-global-shortcuts"},
                     false);
        const fs::path socket = fs::path(std::getenv("XDG_RUNTIME_DIR")) / kSocket;
        ASSERT_TRUE(test_support::pumpUntil([&] { return fs::exists(socket); }, std::chrono::seconds(60)))
            << "kwin_wayland did not start";
        activities = start({kActivityManager});
        kded = start({kdedProgram()});
    }

    void TearDown() override {
        for (std::unique_ptr<QProcess>* process : {&engine, &plasma, &kded, &activities, &kwin}) {
            stopProgram(*process);
        }
    }

    // A program of the Wayland session: KWin's socket, no X display (KWin itself: the test's X
    // display, which it draws into).
    static std::unique_ptr<QProcess> start(const QStringList& command, bool client = true) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (client) {
            environment.remove("DISPLAY");
        }
        environment.remove("ORVANTA_TEST_MODE");
        environment.insert("XDG_SESSION_TYPE", "wayland");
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

    // What KWin shows now: its output is the window at the top left of the test's X display.
    static QImage screenshot() {
        const QImage screen = test_support::screenFromFramebuffer();
        return screen.isNull() ? screen : screen.copy(0, 0, 1280, 800).convertToFormat(QImage::Format_RGB32);
    }

    void startPlasma() {
        plasma = start({kPlasmaShell, "--no-respawn"});
        ASSERT_NO_FATAL_FAILURE(waitForPlasmaDesktop(*plasma));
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

    std::unique_ptr<QProcess> kwin;
    std::unique_ptr<QProcess> activities;
    std::unique_ptr<QProcess> kded;
    std::unique_ptr<QProcess> plasma;
    std::unique_ptr<QProcess> engine;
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
    ASSERT_NO_FATAL_FAILURE(expectTheSceneUnderThePanel(screenshot, std::chrono::seconds(90)));

    expectTheUsersWallpaperBack(engine, *users, [&] {
        ASSERT_NO_FATAL_FAILURE(startEngine());
        ASSERT_NO_FATAL_FAILURE(waitForOurWallpaper());
    });
}

INSTANTIATE_TEST_SUITE_P(StartOrders, PlasmaWayland,
                         ::testing::Values(WaylandCase{"PlasmaFirst", true},
                                           WaylandCase{"EngineFirst", false}),
                         [](const ::testing::TestParamInfo<WaylandCase>& info) { return info.param.name; });

} // namespace
