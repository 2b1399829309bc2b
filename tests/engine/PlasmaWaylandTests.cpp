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
        ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
        ::setenv("KDE_FULL_SESSION", "true", 1);
        ::setenv("KDE_SESSION_VERSION", plasmaSessionVersion(), 1);
        ::unsetenv(platform::kDesktopPicturesFileVariable);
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
        const fs::path desktop = fs::path(std::getenv("HOME")) / "Desktop";
        fs::create_directories(desktop);
        for (const char* name : {"notes.txt", "plan.txt", "list.txt"}) {
            std::ofstream(desktop / name) << name << "\n";
        }
    }

    void TearDown() override {
        for (std::unique_ptr<QProcess>* process : {&engine, &plasma, &kded, &activities, &kwin}) {
            stop(*process);
        }
    }

    // A program of the Wayland session: KWin's socket, no X display (KWin itself: the test's X
    // display, which it draws into).
    static std::unique_ptr<QProcess> start(const QStringList& command, bool client = true) {
        auto process = std::make_unique<QProcess>();
        process->setProgram(command.front());
        process->setArguments(command.mid(1));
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
        process->setProcessEnvironment(environment);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start();
        return process;
    }

    static void stop(std::unique_ptr<QProcess>& process) {
        if (process && process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(20000)) {
                process->kill();
                process->waitForFinished();
            }
        }
        process.reset();
    }

    // What KWin shows now: its output is the window at the top left of the test's X display.
    static QImage screenshot() {
        const QImage screen = test_support::screenFromFramebuffer();
        return screen.isNull() ? screen : screen.copy(0, 0, 1280, 800).convertToFormat(QImage::Format_RGB32);
    }

    void startPlasma() {
        plasma = start({kPlasmaShell, "--no-respawn"});
        ASSERT_TRUE(plasma->waitForStarted());
        ASSERT_TRUE(test_support::pumpUntil(
            [&] {
                const auto answer = evaluate("print(desktops().length)");
                return answer && *answer == "1";
            },
            std::chrono::seconds(90)))
            << "plasmashell did not show its desktop";
    }

    void startEngine() {
        auto defaults = platform::UserDefaults::openApplication(platform::DefaultsDomain::engine);
        defaults->set("NimbrelFirstRunOnboardedV1", true);
        defaults->flush();
        engine = start({NIMBREL_BUILD_DIR "/bin/Nimbrel"});
        ASSERT_TRUE(engine->waitForStarted());
        ASSERT_TRUE(
            test_support::pumpUntil([] { return test_support::engineRunning(); }, std::chrono::seconds(60)));
    }

    void waitForOurWallpaper() {
        ASSERT_TRUE(
            test_support::pumpUntil([] { return pluginOf(wallpaper()) == platform::kPlasmaWallpaperPlugin; },
                                    std::chrono::seconds(60)))
            << "the desktop's wallpaper is " << describe(wallpaper());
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

    // The desktop shows the engine's frames (and no surface of the engine's lies over Plasma's
    // panel), and they move.
    const QRect scene(320, 200, 640, 360);
    const QRect panel(300, 772, 600, 20);
    QImage first;
    QImage frame;
    EXPECT_TRUE(test_support::pumpUntil(
        [&] {
            first = screenshot();
            frame = newestFrameImage();
            return !first.isNull() && frame.size() == first.size() &&
                   changedShare(first, frame, scene) < 0.25;
        },
        std::chrono::seconds(90)))
        << "Plasma's desktop does not show the engine's frames";
    ASSERT_FALSE(first.isNull());
    if (frame.size() == first.size()) {
        EXPECT_GT(changedShare(first, frame, panel), 0.5) << "the scene lies over Plasma's panel";
    }
    EXPECT_TRUE(test_support::pumpUntil(
        [&] {
            const QImage later = screenshot();
            return !later.isNull() && changedShare(first, later, scene) > 0.05;
        },
        std::chrono::seconds(60)))
        << "the scene does not move on Plasma's desktop";

    const auto back = [&] {
        const auto now = wallpaper();
        return now && now->path == users->path && now->options.native == users->options.native;
    };
    test_support::signalProcess(engine->processId(), SIGTERM);
    ASSERT_TRUE(engine->waitForFinished(60000));
    EXPECT_TRUE(test_support::pumpUntil(back, std::chrono::seconds(20)))
        << "after SIGTERM: " << describe(wallpaper()) << "\nthe user's: " << describe(users);

    ASSERT_NO_FATAL_FAILURE(startEngine());
    ASSERT_NO_FATAL_FAILURE(waitForOurWallpaper());
    engine->kill();
    ASSERT_TRUE(engine->waitForFinished(60000));
    EXPECT_TRUE(test_support::pumpUntil(back, std::chrono::seconds(40)))
        << "after SIGKILL: " << describe(wallpaper()) << "\nthe user's: " << describe(users);
}

INSTANTIATE_TEST_SUITE_P(StartOrders, PlasmaWayland,
                         ::testing::Values(WaylandCase{"PlasmaFirst", true},
                                           WaylandCase{"EngineFirst", false}),
                         [](const ::testing::TestParamInfo<WaylandCase>& info) { return info.param.name; });

} // namespace
