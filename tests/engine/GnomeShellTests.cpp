// The engine in a headless GNOME Shell session (Wayland, the shell's own Xwayland), run by the
// session's user with a private system bus: with our GNOME Shell extension the live scene is the
// desktop's background; without it the desktop shows the scene's still. A helper extension of the
// test hides the overview the shell shows at start, so that the screenshots show the desktop, and
// opens and closes it on the test's call. With the extension, ordinary windows open, move, go
// full-screen and back, and the overview opens, the scene staying behind them and moving; behind the
// full-screen window the engine draws nothing.
#include "platform/DesktopSession.h"
#include "tests/support/EngineProcess.h"
#include "tests/support/SessionUser.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QRegularExpression>

#include <algorithm>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using test_support::SessionUser;
using test_support::SessionUserBus;

const char* const kOverviewHidden = "overview-hidden@nimbrel.test";

// The major version of the installed GNOME Shell (`gnome-shell --version`); 0 when it doesn't answer.
int shellMajorVersion() {
    QProcess shell;
    shell.start("gnome-shell", {"--version"});
    if (!shell.waitForFinished(20000)) {
        return 0;
    }
    const auto match =
        QRegularExpression("GNOME Shell ([0-9]+)").match(QString::fromUtf8(shell.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// The test's helper extension in the style of a shell of `major`: its entry for that style followed by
// its logic, and metadata naming that version.
void installHelperExtension(const fs::path& extensions, int major) {
    const fs::path source =
        fs::path(NIMBREL_SOURCE_DIR) / "tests" / "engine" / "gnome-shell" / "overview-hidden";
    const fs::path target = extensions / kOverviewHidden;
    fs::create_directories(target);
    std::ofstream(target / "metadata.json")
        << "{\"uuid\": \"" << kOverviewHidden
        << "\", \"name\": \"Overview hidden at start\", \"description\": \"Test helper: the desktop shows at "
           "start instead of the overview.\", \"shell-version\": [\""
        << major << "\"]}\n";
    std::ofstream(target / "extension.js")
        << test_support::readFile(source / (major >= platform::kGnomeShellModuleExtensionsSince
                                                ? "extension-module.js"
                                                : "extension-legacy.js"))
        << test_support::readFile(source / "overview.js");
}

// A system bus of the session's user: GNOME Shell asks it for logind at start and ends without one.
class UserSystemBus {
public:
    explicit UserSystemBus(const SessionUser& user) {
        const fs::path config = user.home() / "system-bus.conf";
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>system</type><listen>unix:path="
            << (user.runtime() / "system_bus").string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/><allow user=\"*\"/></policy></busconfig>\n";
        user.handOver();
        bus_ = user.process({"dbus-daemon", "--nofork", "--config-file=" + SessionUser::path(config)},
                            user.environment());
        bus_->start();
        bus_->waitForStarted();
        address_ = "unix:path=" + SessionUser::path(user.runtime() / "system_bus");
        test_support::waitFor([&] { return fs::exists(user.runtime() / "system_bus"); },
                              std::chrono::seconds(10));
    }
    ~UserSystemBus() {
        bus_->terminate();
        bus_->waitForFinished(5000);
    }
    const QString& address() const { return address_; }

private:
    std::unique_ptr<QProcess> bus_;
    QString address_;
};

// What the screen showed at one step with ordinary windows open.
struct WindowStep {
    std::string name;
    bool windowsShown = false; // each window's colour where it should be
    bool sceneAround = false;  // the scene's colour outside the windows
    bool movesAround = false;  // and moving there
};

struct SessionResult {
    std::string failure;           // empty when the session ran
    std::string stillPicture;      // GNOME's picture setting while the engine ran
    bool sceneShown = false;       // the theme's scene (its still or its stages) is on the desktop
    bool moved = false;            // a pair of screenshots a moment apart differed
    int movingPairs = 0;           // with the extension: of three more waits for a change, those that saw one
    bool settled = false;          // without it: a pair was the same
    std::vector<WindowStep> steps; // with the extension: windows opened, moved, full-screen, overview
    bool impostorShown = false;    // another program's window titled like a stage stayed a window
    long framesBeforeFullscreen = -1;    // frames the stages drew over 2 s with ordinary windows open
    bool haltedBehindFullscreen = false; // none over 10 s behind the full-screen window
};

// The box of the pixels of `color` (within a small difference); empty when there are none.
QRect boxOf(const QImage& image, QColor color) {
    QRect box;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - color.red()) + std::abs(p.green() - color.green()) +
                    std::abs(p.blue() - color.blue()) <
                12) {
                box |= QRect(x, y, 2, 2);
            }
        }
    }
    return box;
}

// The points below the top bar and away from `windows` (their shadows included), every 4 pixels.
std::vector<QPoint> pointsAround(const QImage& image, const std::vector<QRect>& windows) {
    std::vector<QPoint> points;
    for (int y = 40; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            const bool inside = std::any_of(windows.begin(), windows.end(), [&](const QRect& w) {
                return w.adjusted(-40, -40, 40, 40).contains(x, y);
            });
            if (!inside) {
                points.emplace_back(x, y);
            }
        }
    }
    return points;
}

// The theme's night scene is dark blue, GNOME's own picture and the shell's grey are not.
bool sceneColour(const QColor& p) {
    return p.blue() > p.red() + 8;
}

int changedBelowTopBar(const QImage& a, const QImage& b) {
    if (a.isNull() || a.size() != b.size()) {
        return -1;
    }
    int changed = 0;
    for (int y = 40; y < a.height(); y += 2) {
        for (int x = 0; x < a.width(); x += 2) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            changed += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                                   std::abs(p.blue() - q.blue()) >
                               24
                           ? 1
                           : 0;
        }
    }
    return changed;
}

// Opens two ordinary windows (X11 through the shell's Xwayland, and Wayland), moves one, makes one
// full-screen and back, and opens the overview, recording what the screen shows at each step.
template <typename Screenshot, typename RunToEnd>
void runWindowSteps(const SessionUser& user, const QProcessEnvironment& environment, Screenshot screenshot,
                    RunToEnd runToEnd, SessionResult& result) {
    const QColor red(220, 30, 30);
    const QColor green(30, 200, 60);
    const QColor yellow(230, 200, 30);
    const auto openWindow = [&](const char* platformName, const QColor& color, int x, int y,
                                const QString& title = QStringLiteral("Test window")) {
        QProcessEnvironment env = environment;
        env.insert("QT_QPA_PLATFORM", platformName);
        auto window = user.process({NIMBREL_BUILD_DIR "/bin/gnome_test_window", color.name(),
                                    QString::number(x), QString::number(y), "400", "300", title},
                                   env);
        window->start();
        window->waitForStarted();
        return window;
    };
    auto first = openWindow("xcb", red, 80, 120);
    auto second = openWindow("wayland", green, 760, 160);
    // Another program's window titled like a stage is an ordinary window: shown where it is, and
    // nowhere in the background.
    auto impostor = openWindow("xcb", yellow, 300, 380, QStringLiteral("Nimbrel Stage"));
    bool impostorShown = false;
    const auto send = [](QProcess& window, const char* line) {
        window.write(line);
        window.waitForBytesWritten(5000);
    };
    // Records a step once the windows show as `shown` says (within a deadline): the scene around them,
    // and a change there between two screenshots (waited for, since the scene may pause a moment).
    // `nearWindows`: only the points close to the windows count (in the overview, the workspace
    // preview around them, not the shell's grey around the preview).
    const auto step = [&](const std::string& name, auto shown, bool nearWindows = false) {
        WindowStep record{name};
        std::vector<QRect> windows;
        record.windowsShown = test_support::waitFor(
            [&] {
                const QImage image = screenshot();
                windows = {boxOf(image, red), boxOf(image, green)};
                return !image.isNull() && shown(image, windows[0], windows[1]);
            },
            std::chrono::seconds(30));
        windows.erase(
            std::remove_if(windows.begin(), windows.end(), [](const QRect& w) { return w.isEmpty(); }),
            windows.end());
        const QImage image = screenshot();
        std::vector<QPoint> around = pointsAround(image, windows);
        if (nearWindows) {
            QRect near;
            for (const QRect& w : windows) {
                near |= w.adjusted(-80, -80, 80, 80);
            }
            around.erase(std::remove_if(around.begin(), around.end(),
                                        [&](const QPoint& p) { return !near.contains(p); }),
                         around.end());
        }
        const auto sceneCount = [&](const QImage& shot) {
            return std::count_if(around.begin(), around.end(),
                                 [&](const QPoint& p) { return sceneColour(shot.pixelColor(p)); });
        };
        record.sceneAround = !around.empty() && sceneCount(image) * 2 > static_cast<long>(around.size());
        record.movesAround = !around.empty() && test_support::waitFor(
                                                    [&] {
                                                        const QImage a = screenshot();
                                                        const QImage b = screenshot();
                                                        int changed = 0;
                                                        for (const QPoint& p : around) {
                                                            changed +=
                                                                a.pixelColor(p) != b.pixelColor(p) ? 1 : 0;
                                                        }
                                                        return changed * 20 > static_cast<int>(around.size());
                                                    },
                                                    std::chrono::seconds(30));
        result.steps.push_back(record);
    };
    const auto bothOpen = [](const QImage&, const QRect& r, const QRect& g) {
        return r.width() > 300 && r.height() > 200 && g.width() > 300 && g.height() > 200;
    };
    step("two windows opened", [&](const QImage& image, const QRect& r, const QRect& g) {
        const QRect y = boxOf(image, yellow);
        impostorShown = y.width() > 200 && y.height() > 200;
        return bothOpen(image, r, g) && impostorShown;
    });
    result.impostorShown = impostorShown;
    impostor->closeWriteChannel();
    impostor->waitForFinished(10000);
    send(*first, "move 640 400\n");
    step("the X11 window moved", [&](const QImage& image, const QRect& r, const QRect& g) {
        return bothOpen(image, r, g) && r.left() > 560 && r.top() > 330;
    });
    const auto framesOver = [&](int seconds) {
        const std::string count =
            runToEnd({NIMBREL_BUILD_DIR "/bin/gnome_stage_frames", QString::number(seconds)});
        return count.empty() ? -1L : std::stol(count);
    };
    result.framesBeforeFullscreen = framesOver(2);
    send(*second, "fullscreen\n");
    WindowStep fullscreen{"full-screen"};
    fullscreen.windowsShown = test_support::waitFor(
        [&] {
            const QRect g = boxOf(screenshot(), green);
            return g.width() >= 1270 && g.height() >= 710;
        },
        std::chrono::seconds(30));
    result.steps.push_back(fullscreen);
    // The shell tells the engine the monitor is covered, and the stage halts.
    result.haltedBehindFullscreen =
        fullscreen.windowsShown &&
        test_support::waitFor([&] { return framesOver(10) == 0; }, std::chrono::seconds(40));

    send(*second, "normal\n");
    step("full-screen left", [&](const QImage& image, const QRect& r, const QRect& g) {
        return bothOpen(image, r, g) && g.height() < 400;
    });
    runToEnd({"gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path", "/org/nimbrel/Test",
              "--method", "org.nimbrel.Test.ShowOverview"});
    // The overview's workspace preview shows both windows smaller, on the scene.
    step(
        "overview",
        [&](const QImage&, const QRect&, const QRect&) {
            return runToEnd({"gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                             "/org/nimbrel/Test", "--method", "org.nimbrel.Test.OverviewShown"})
                       .find("true") != std::string::npos;
        },
        true);
    runToEnd({"gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path", "/org/nimbrel/Test",
              "--method", "org.nimbrel.Test.HideOverview"});
    for (auto* window : {first.get(), second.get()}) {
        window->closeWriteChannel();
        window->waitForFinished(10000);
    }
}

// One GNOME Shell session with the engine in it, our extension enabled or not.
SessionResult runSession(bool withExtension) {
    SessionResult result;
    SessionUser user;
    const fs::path extensions = user.folder("data") / "gnome-shell" / "extensions";
    // Installed as the engine installs it for the installed shell (43 on Debian 12, 48 on Debian 13).
    const int major = shellMajorVersion();
    const std::optional<platform::GnomeShellExtensionFiles> files =
        platform::gnomeShellExtensionFiles(fs::path(NIMBREL_BUILD_DIR) / "share" / "nimbrel" / "gnome-shell" /
                                               platform::kGnomeShellExtensionUuid,
                                           major);
    if (major == 0 || !files) {
        result.failure = "no GNOME Shell version or no extension files";
        return result;
    }
    fs::create_directories(extensions / platform::kGnomeShellExtensionUuid);
    std::ofstream(extensions / platform::kGnomeShellExtensionUuid / "metadata.json") << files->metadata;
    std::ofstream(extensions / platform::kGnomeShellExtensionUuid / "extension.js") << files->extension;
    installHelperExtension(extensions, major);
    fs::create_directories(user.folder("config") / "Nimbrel");
    std::ofstream(user.folder("config") / "Nimbrel" / "engine.json")
        << "{\"NimbrelFirstRunOnboardedV1\": true}";

    UserSystemBus system(user);
    SessionUserBus bus(user);
    if (bus.address().isEmpty()) {
        result.failure = "no session bus";
        return result;
    }
    QProcessEnvironment environment = user.environment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", system.address());
    environment.insert("XDG_CURRENT_DESKTOP", "GNOME");
    environment.insert("XDG_SESSION_TYPE", "wayland");
    // The settings live in dconf, as on a user's GNOME: one service holds them for every process, so
    // the shell's writes and the engine's never overwrite each other (as two keyfile writers can).
    {
        auto set =
            user.process({"gsettings", "set", "org.gnome.shell", "enabled-extensions",
                          QString::fromStdString(
                              "[" +
                              (withExtension ? std::string("'") + platform::kGnomeShellExtensionUuid + "', "
                                             : std::string()) +
                              "'" + kOverviewHidden + "']")},
                         environment);
        set->start();
        if (!set->waitForFinished(20000) || set->exitCode() != 0) {
            result.failure =
                "the shell's extensions could not be set: " + set->readAllStandardError().toStdString();
            return result;
        }
    }
    const fs::path shellLog = user.home() / "shell.log";
    auto shell = user.process({"gnome-shell", "--headless", "--wayland", "--virtual-monitor", "1280x720"},
                              environment);
    shell->setStandardOutputFile(SessionUser::path(shellLog));
    shell->setStandardErrorFile(SessionUser::path(shellLog), QIODevice::Append);
    shell->start();
    shell->waitForStarted();

    const auto runToEnd = [&](const QStringList& command) {
        auto process = user.process(command, environment);
        process->start();
        process->waitForFinished(20000);
        return process->exitCode() == 0 ? process->readAllStandardOutput().toStdString() : std::string();
    };
    const auto extensionState = [&](const char* uuid) {
        return runToEnd({"gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                         "/org/gnome/Shell", "--method", "org.gnome.Shell.Extensions.GetExtensionInfo",
                         uuid});
    };
    std::string display;
    const bool started = test_support::waitFor(
        [&] {
            const auto match = QRegularExpression("Using public X11 display (:[0-9]+)")
                                   .match(QString::fromStdString(test_support::readFile(shellLog)));
            display = match.hasMatch() ? match.captured(1).toStdString() : "";
            return !display.empty() &&
                   extensionState(kOverviewHidden).find("'state': <1.0>") != std::string::npos;
        },
        std::chrono::seconds(60));
    if (!started) {
        result.failure = "GNOME Shell did not start: " + test_support::readFile(shellLog);
        return result;
    }
    if (withExtension) {
        const std::string state = extensionState(platform::kGnomeShellExtensionUuid);
        if (state.find("'state': <1.0>") == std::string::npos ||
            state.find("'error': <''>") == std::string::npos) {
            result.failure = "our extension is not enabled: " + state;
            return result;
        }
    }
    QString authority;
    for (const auto& entry : fs::directory_iterator(user.runtime())) {
        if (entry.path().filename().string().starts_with(".mutter-Xwaylandauth.")) {
            authority = SessionUser::path(entry.path());
        }
    }
    environment.insert("DISPLAY", QString::fromStdString(display));
    environment.insert("XAUTHORITY", authority);
    environment.insert("WAYLAND_DISPLAY", "wayland-0");
    environment.insert("SDL_AUDIODRIVER", "dummy");
    environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
    auto engine = user.process({NIMBREL_BUILD_DIR "/bin/Nimbrel"}, environment);
    engine->setStandardOutputFile(QProcess::nullDevice());
    engine->setStandardErrorFile(QProcess::nullDevice());
    engine->start();
    const fs::path engineLog = user.folder("state") / "Nimbrel" / "logs" / "nimbrel.log";
    const auto pictureSetting = [&] {
        return runToEnd({"gsettings", "get", "org.gnome.desktop.background", "picture-uri"});
    };
    if (!test_support::waitFor(
            [&] {
                return test_support::readFile(engineLog).find("] Engine running\n") != std::string::npos &&
                       pictureSetting().find("active_backdrop_") != std::string::npos;
            },
            std::chrono::seconds(90))) {
        result.failure = "the engine did not start: " + test_support::readFile(engineLog);
    }
    result.stillPicture = pictureSetting();
    const fs::path shot = user.home() / "shot.png";
    const auto screenshot = [&] {
        runToEnd({NIMBREL_BUILD_DIR "/bin/gnome_shell_shot", SessionUser::path(shot)});
        return QImage(SessionUser::path(shot));
    };
    // The theme's night scene, dark blue, in place of GNOME's grey: the still or the stages.
    const auto sceneShows = [](const QImage& image) {
        if (image.isNull()) {
            return false;
        }
        const QColor middle = image.pixelColor(image.width() / 2, image.height() * 3 / 4);
        return middle.blue() > middle.red() + 8;
    };
    result.sceneShown =
        test_support::waitFor([&] { return sceneShows(screenshot()); }, std::chrono::seconds(60));
    const auto pairMoves = [&] { return changedBelowTopBar(screenshot(), screenshot()) > 2000; };
    if (withExtension) {
        // The stages draw a moment after the still is set; from then on the desktop keeps moving.
        result.moved = test_support::waitFor(pairMoves, std::chrono::seconds(60));
        for (int pair = 0; pair < 3 && result.moved; ++pair) {
            result.movingPairs += test_support::waitFor(pairMoves, std::chrono::seconds(20)) ? 1 : 0;
        }
        if (result.movingPairs == 3) {
            runWindowSteps(user, environment, screenshot, runToEnd, result);
        }
    } else {
        // Past the shell's fade to the new background, nothing changes any more.
        result.settled = test_support::waitFor(
            [&] { return changedBelowTopBar(screenshot(), screenshot()) == 0; }, std::chrono::seconds(20));
        result.moved = test_support::waitFor(pairMoves, std::chrono::seconds(6));
    }
    engine->terminate();
    engine->waitForFinished(20000);
    shell->terminate();
    shell->waitForFinished(10000);
    return result;
}

TEST(GnomeShell, OurExtensionShowsTheLiveSceneAsTheBackgroundAndWithoutItTheStillShows) {
    int argc = 1;
    char name[] = "gnome_shell_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    const SessionResult live = runSession(true);
    ASSERT_EQ(live.failure, "");
    ASSERT_TRUE(live.sceneShown);
    ASSERT_TRUE(live.moved) << "the desktop moves with the scene";
    EXPECT_EQ(live.movingPairs, 3) << "and keeps moving";
    EXPECT_TRUE(live.impostorShown);
    EXPECT_GT(live.framesBeforeFullscreen, 0) << "the stage draws beside ordinary windows";
    EXPECT_TRUE(live.haltedBehindFullscreen) << "and draws nothing behind a full-screen window";
    ASSERT_EQ(live.steps.size(), 5u);
    for (const WindowStep& step : live.steps) {
        EXPECT_TRUE(step.windowsShown) << step.name;
        if (step.name != "full-screen") {
            EXPECT_TRUE(step.sceneAround) << step.name << ": the scene is behind the windows";
            EXPECT_TRUE(step.movesAround) << step.name << ": and moves around them";
        }
    }

    const SessionResult still = runSession(false);
    ASSERT_EQ(still.failure, "");
    EXPECT_NE(still.stillPicture.find("active_backdrop_"), std::string::npos) << still.stillPicture;
    ASSERT_TRUE(still.sceneShown) << "the desktop shows the scene's still";
    EXPECT_TRUE(still.settled);
    EXPECT_FALSE(still.moved) << "nothing moves on the desktop";
}

} // namespace
