// The engine in a headless GNOME Shell session (Wayland, the shell's own Xwayland), run by the
// session's user with a private system bus: with our GNOME Shell extension the live scene is the
// desktop's background; without it the desktop shows the scene's still. A helper extension of the
// test hides the overview the shell shows at start, so that the screenshots show the desktop, and
// opens and closes it (and its app grid, and the lock screen's session mode) and clicks on the test's
// call. With the extension, ordinary windows open, move, go full-screen and back, and the overview
// opens, the scene staying behind them and moving; behind the full-screen window, the app grid and
// the lock screen the engine draws nothing; a click on free desktop space is told to the engine, one
// on a window is not; and with the desktop icons extension on, its icons and menu show above the
// moving scene. The shell is the installed one: 43 on Debian 12, 48 in a Debian 13 root.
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
const char* const kDesktopIcons = "ding@rastersoft.com";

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
           "start instead of the overview.\", \"session-modes\": [\"user\", \"unlock-dialog\"], "
           "\"shell-version\": [\""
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

// What the stages drew while something of the shell covered the desktop, and after it went.
struct CoverStep {
    std::string name;
    bool halted = false;  // no frame over 10 s while it showed
    bool resumed = false; // frames again once it went
    std::string told;     // the extension's CoveredMonitors while it showed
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
    std::vector<CoverStep> covers;       // the overview's app grid, the lock screen
    std::string pointerTold;             // the Pointer signals of clicks on a window and on free space
    bool shellMenuOpened = false;        // a right click on free space opened the shell's desktop menu
    // With the desktop icons extension on:
    bool iconsShown = false;       // three files' icons at the top right
    bool sceneAroundIcons = false; // the scene elsewhere, moving
    bool iconSelected = false;     // a click on the first shows it selected
    bool iconMenuOpened = false;   // a right click on free space opens the icons' menu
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

// Bright grey to white, as the icons of text files and their labels are, and menus.
bool paper(const QColor& p) {
    return std::min({p.red(), p.green(), p.blue()}) > 200 &&
           std::max({p.red(), p.green(), p.blue()}) - std::min({p.red(), p.green(), p.blue()}) < 24;
}

// The selection colour of GNOME's theme (a clear blue, greener than the night scene's), which the
// icons extension marks a selected icon with.
bool selectionBlue(const QColor& p) {
    return p.green() > p.red() + 30 && p.blue() > p.green() + 30 && p.blue() > 120;
}

// The samples (every other pixel) of `area` that `kind` says yes to.
template <typename Kind> int countIn(const QImage& image, const QRect& area, Kind kind) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            count += image.valid(x, y) && kind(image.pixelColor(x, y)) ? 1 : 0;
        }
    }
    return count;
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
    // What the shell shows over the whole desktop halts the stage, which draws again once it goes.
    const auto call = [&](const char* method) {
        return runToEnd({"gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                         "/org/nimbrel/Test", "--method", QString("org.nimbrel.Test.") + method});
    };
    const auto answers = [&](const char* method) {
        return test_support::waitFor([&] { return call(method).find("true") != std::string::npos; },
                                     std::chrono::seconds(30));
    };
    for (const auto& [name, show, shown, hide] :
         {std::tuple{"app grid", "ShowAppGrid", "AppGridShown", "HideOverview"},
          std::tuple{"lock screen", "Lock", "", "Unlock"}}) {
        CoverStep cover;
        cover.name = name;
        answers("OverviewHidden");
        call(show);
        if (*shown == '\0' || answers(shown)) {
            // A loaded machine's shell may take a while to raise its lock screen over the desktop.
            cover.halted =
                test_support::waitFor([&] { return framesOver(10) == 0; }, std::chrono::seconds(120));
        }
        cover.told =
            runToEnd({"gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                      "/com/nimbrel/StageBackground", "--method", "org.freedesktop.DBus.Properties.Get",
                      "com.nimbrel.StageBackground", "CoveredMonitors"});
        call(hide);
        cover.resumed = test_support::waitFor([&] { return framesOver(2) > 0; }, std::chrono::seconds(30));
        result.covers.push_back(cover);
    }
    // A click on free desktop space is told to the engine, a click on a window is not.
    auto pointerSignals =
        user.process({"dbus-monitor", "--session",
                      "type='signal',interface='com.nimbrel.StageBackground',member='Pointer'"},
                     environment);
    pointerSignals->start();
    pointerSignals->waitForStarted();
    std::string told;
    const auto readTold = [&] {
        pointerSignals->waitForReadyRead(200);
        told += pointerSignals->readAllStandardOutput().toStdString();
        return told;
    };
    test_support::waitFor([&] { return readTold().find("NameAcquired") != std::string::npos; },
                          std::chrono::seconds(10));
    runToEnd({"gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path", "/org/nimbrel/Test",
              "--method", "org.nimbrel.Test.Click", "700", "650", "1"});
    runToEnd({"gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path", "/org/nimbrel/Test",
              "--method", "org.nimbrel.Test.Click", "200", "500", "1"});
    test_support::waitFor([&] { return readTold().find("\"leftUp\"") != std::string::npos; },
                          std::chrono::seconds(10));
    // A right click there is told too, and the shell's own desktop menu still opens (a grey box).
    const QRect menuArea(200, 440, 260, 240);
    const auto shellGrey = [](const QColor& p) {
        const int low = std::min({p.red(), p.green(), p.blue()});
        return low > 25 && std::max({p.red(), p.green(), p.blue()}) - low < 10 && low < 100;
    };
    const int noMenu = countIn(screenshot(), menuArea, shellGrey);
    runToEnd({"gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path", "/org/nimbrel/Test",
              "--method", "org.nimbrel.Test.Click", "200", "440", "3"});
    result.shellMenuOpened = test_support::waitFor(
        [&] { return countIn(screenshot(), menuArea, shellGrey) > noMenu + 1500; }, std::chrono::seconds(30));
    test_support::waitFor([&] { return readTold().find("\"rightDown\"") != std::string::npos; },
                          std::chrono::seconds(10));
    // A click elsewhere closes the menu.
    runToEnd({"gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path", "/org/nimbrel/Test",
              "--method", "org.nimbrel.Test.Click", "1000", "100", "1"});
    pointerSignals->terminate();
    pointerSignals->waitForFinished(5000);
    result.pointerTold.clear();
    for (const QString& line : QString::fromStdString(told).split('\n')) {
        const QString value = line.trimmed();
        if (value.startsWith("string ") || value.startsWith("double ")) {
            result.pointerTold += value.section(' ', 1).toStdString() + " ";
        }
    }
    for (auto* window : {first.get(), second.get()}) {
        window->closeWriteChannel();
        window->waitForFinished(10000);
    }
}

// With the windows closed, the desktop icons extension (Debian's DING) goes on: the three files of
// ~/Desktop show at the top right above the moving scene, a click on the first selects it and a right
// click on free space opens the extension's menu.
template <typename Screenshot, typename RunToEnd>
void runIconSteps(Screenshot screenshot, RunToEnd runToEnd, SessionResult& result) {
    const QRect column(1280 - 240, 40, 240, 640);
    const int bare = countIn(screenshot(), column, paper);
    runToEnd({"gsettings", "set", "org.gnome.shell", "enabled-extensions",
              QString("['") + platform::kGnomeShellExtensionUuid + "', '" + kOverviewHidden + "', '" +
                  kDesktopIcons + "']"});
    QImage withIcons;
    result.iconsShown = test_support::waitFor(
        [&] {
            withIcons = screenshot();
            return countIn(withIcons, column, paper) > bare + 600;
        },
        std::chrono::seconds(60));
    if (!result.iconsShown) {
        return;
    }
    // The rows of the column where the icons' paper shows: the first icon is the topmost run of them.
    int top = -1;
    int bottom = -1;
    for (int y = column.top(); y <= column.bottom(); y += 2) {
        const bool row = countIn(withIcons, QRect(column.left(), y, column.width(), 1), paper) > 6;
        if (row && top < 0) {
            top = y;
        }
        if (row) {
            bottom = y;
        } else if (top >= 0 && y > bottom + 8) {
            break;
        }
    }
    if (top < 0) {
        return;
    }
    QRect paperBox;
    for (int y = top; y <= bottom; y += 2) {
        for (int x = column.left(); x <= column.right(); x += 2) {
            if (paper(withIcons.pixelColor(x, y))) {
                paperBox |= QRect(x, y, 2, 2);
            }
        }
    }
    const QRect firstIcon = paperBox.adjusted(-20, -20, 20, 20) & column;
    const std::vector<QPoint> around = pointsAround(withIcons, {column});
    const auto sceneShare = [&](const QImage& image) {
        return std::count_if(around.begin(), around.end(),
                             [&](const QPoint& p) { return sceneColour(image.pixelColor(p)); }) *
               1.0 / std::max<std::size_t>(around.size(), 1);
    };
    result.sceneAroundIcons = sceneShare(withIcons) > 0.5 && test_support::waitFor(
                                                                 [&] {
                                                                     const QImage a = screenshot();
                                                                     const QImage b = screenshot();
                                                                     return changedBelowTopBar(a, b) > 2000;
                                                                 },
                                                                 std::chrono::seconds(30));
    const int unselected = countIn(withIcons, firstIcon, selectionBlue);
    runToEnd({"gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path", "/org/nimbrel/Test",
              "--method", "org.nimbrel.Test.Click", QString::number(paperBox.center().x()),
              QString::number(paperBox.center().y()), "1"});
    result.iconSelected = test_support::waitFor(
        [&] { return countIn(screenshot(), firstIcon, selectionBlue) > unselected + 100; },
        std::chrono::seconds(30));
    const QRect belowRightOfClick(400, 300, 300, 300);
    const int noMenu = countIn(screenshot(), belowRightOfClick, paper);
    runToEnd({"gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path", "/org/nimbrel/Test",
              "--method", "org.nimbrel.Test.Click", "400", "300", "3"});
    result.iconMenuOpened =
        test_support::waitFor([&] { return countIn(screenshot(), belowRightOfClick, paper) > noMenu + 1500; },
                              std::chrono::seconds(30));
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

    if (withExtension) {
        // The icons extension shows these once it is on, from the top right, without its own icons.
        fs::create_directories(user.home() / "Desktop");
        for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
            std::ofstream(user.home() / "Desktop" / name) << name;
        }
    }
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
    for (const auto& [key, value] :
         {std::pair{"show-home", "false"}, std::pair{"show-trash", "false"},
          std::pair{"show-volumes", "false"}, std::pair{"start-corner", "'top-right'"}}) {
        auto set =
            user.process({"gsettings", "set", "org.gnome.shell.extensions.ding", key, value}, environment);
        set->start();
        set->waitForFinished(20000);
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
            runIconSteps(screenshot, runToEnd, result);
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
    // The dbus-monitor lines of each signal's arguments: the click at (200, 500) alone, a motion first.
    EXPECT_NE(live.pointerTold.find("\"leftDown\" 200 500 \"leftUp\" 200 500"), std::string::npos)
        << live.pointerTold;
    EXPECT_NE(live.pointerTold.find("\"rightDown\" 200 440"), std::string::npos) << live.pointerTold;
    EXPECT_EQ(live.pointerTold.find(" 700 650"), std::string::npos) << live.pointerTold;
    EXPECT_TRUE(live.shellMenuOpened) << "the shell's desktop menu opens on a right click";
    EXPECT_TRUE(live.iconsShown) << "the icons show above the scene";
    EXPECT_TRUE(live.sceneAroundIcons) << "the scene shows around them, moving";
    EXPECT_TRUE(live.iconSelected) << "a click selects an icon";
    EXPECT_TRUE(live.iconMenuOpened) << "a right click on free space opens the icons' menu";
    ASSERT_EQ(live.covers.size(), 2u);
    for (const CoverStep& cover : live.covers) {
        EXPECT_NE(cover.told.find("(0, 0, 1280, 720)"), std::string::npos)
            << cover.name << ": the extension tells the engine the monitor is covered";
        EXPECT_TRUE(cover.halted) << cover.name << ": the stage draws nothing behind it";
        EXPECT_TRUE(cover.resumed) << cover.name << ": and draws again once it goes";
    }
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
