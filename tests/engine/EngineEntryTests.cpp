#include "engine/ProgramEntry.h"
#include "platform/Folders.h"
#include "platform/NotificationsDBus.h"
#include "platform/Screens.h"
#include "shared/link/CommandChannel.h"
#include "shared/link/LinkNotices.h"

#include "tests/support/ProcessTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoopLocker>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test_support::readFile;
using test_support::waitFor;

// Spins the event loop of `app` until the condition holds or the time is up.
template <typename Condition> bool pumpUntil(Condition condition, std::chrono::seconds limit) {
    return waitFor(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return condition();
        },
        limit);
}

struct Child {
    pid_t pid = -1;
    int stderrFd = -1;
};

// Starts the engine outside test mode (its log then lands in the test's XDG state folder), with the
// environment changed as given (an empty value removes the variable) and standard error on a pipe.
Child startEngine(const std::vector<std::string>& arguments,
                  const std::map<std::string, std::string>& changes = {}) {
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        env[text.substr(0, equals)] = equals == std::string::npos ? "" : text.substr(equals + 1);
    }
    env.erase("ORVANTA_TEST_MODE");
    for (const auto& [name, value] : changes) {
        if (value.empty()) {
            env.erase(name);
        } else {
            env[name] = value;
        }
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : env) {
        entries.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& entry : entries) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    std::string program = NIMBREL_BUILD_DIR "/bin/Nimbrel";
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    Child child;
    if (posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
        child.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    child.stderrFd = pipeFds[0];
    return child;
}

// Waits for the child to end; its wait status, or none after the deadline.
std::optional<int> waitForExit(const Child& child, std::chrono::seconds limit) {
    int status = 0;
    if (!waitFor([&] { return ::waitpid(child.pid, &status, WNOHANG) == child.pid; }, limit)) {
        test_support::signalProcess(child.pid, SIGKILL);
        ::waitpid(child.pid, &status, 0);
        return std::nullopt;
    }
    return status;
}

std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

fs::path logFile() {
    return fs::path(std::getenv("XDG_STATE_HOME")) / "Nimbrel" / "logs" / "nimbrel.log";
}

bool engineIsRunning() {
    return readFile(logFile()).find("] Engine running\n") != std::string::npos;
}

TEST(EngineEntry, WithoutADisplayItSaysSoInOneLineAndExitsOne) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"no DISPLAY", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, "no X display is set (DISPLAY is empty)"},
        {"a Wayland session without XWayland whose compositor is gone",
         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", "wayland-gone"}},
         "the Wayland display \"wayland-gone\" can't be opened"},
        {"a display that can't be opened", {{"DISPLAY", ":9999"}}, "the X display \":9999\" can't be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(logFile());
        const Child child = startEngine({}, c.env);
        ASSERT_GT(child.pid, 0);
        const auto status = waitForExit(child, 30s);
        const std::string err = drain(child.stderrFd);
        ASSERT_TRUE(status);
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by a signal";
        EXPECT_EQ(WEXITSTATUS(*status), 1);
        const std::string line = "Nimbrel needs a graphical desktop session: " + std::string(c.reason);
        EXPECT_EQ(err, line + "\n");
        EXPECT_NE(readFile(logFile()).find("] " + line), std::string::npos);
    }
}

TEST(EngineEntry, ASecondEngineForwardsTheStudioRequestAndExits) {
    int argc = 1;
    char name[] = "engine_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    auto center = platform::makeDBusNotificationCenter();
    ASSERT_TRUE(center);
    std::vector<StudioIPCCommand> commands;
    std::vector<StudioFocusRequest> focusRequests;
    center->observe("com.nimbrel.studio.ipc.command.v1", [&](const platform::NotificationUserInfo& info) {
        if (auto command = receiveCommand(info)) {
            commands.push_back(*command);
        }
    });
    center->observe("com.nimbrel.studio.ipc.focus.v1", [&](const platform::NotificationUserInfo& info) {
        if (auto request = decodeFocusRequest(info)) {
            focusRequests.push_back(*request);
        }
    });

    fs::remove(logFile());
    // Past its first run, the engine opens no studio of its own: the forwarded request starts it, and
    // the only focus request is the forwarder's (an engine whose studio is up already asks for focus too).
    fs::create_directories(platform::configDirectory());
    std::ofstream(platform::configDirectory() / "engine.json") << R"({"NimbrelFirstRunOnboardedV1": true})";
    const Child first = startEngine({});
    ASSERT_GT(first.pid, 0);
    ASSERT_TRUE(waitFor(engineIsRunning, 30s)) << readFile(logFile());

    // Without options: exits 0 and posts nothing.
    const Child plain = startEngine({});
    const auto plainStatus = waitForExit(plain, 30s);
    drain(plain.stderrFd);
    ASSERT_TRUE(plainStatus);
    EXPECT_TRUE(WIFEXITED(*plainStatus) && WEXITSTATUS(*plainStatus) == 0);

    // With "--open-prefs": one verified "openStudio" with no other field and one focus request.
    const Child forwarder = startEngine({"--open-prefs"});
    const auto status = waitForExit(forwarder, 30s);
    drain(forwarder.stderrFd);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_TRUE(pumpUntil([&] { return !commands.empty() && !focusRequests.empty(); }, 20s));
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].action, "openStudio");
    EXPECT_FALSE(commands[0].key || commands[0].stringValue || commands[0].intValue || commands[0].boolValue);
    ASSERT_EQ(focusRequests.size(), 1u);
    EXPECT_FALSE(focusRequests[0].pond);

    ASSERT_TRUE(test_support::signalProcess(first.pid, SIGTERM));
    const auto firstStatus = waitForExit(first, 30s);
    drain(first.stderrFd);
    ASSERT_TRUE(firstStatus);
    EXPECT_TRUE(WIFEXITED(*firstStatus) && WEXITSTATUS(*firstStatus) == 0);
    // Only one engine ever ran its launch.
    const std::string log = readFile(logFile());
    EXPECT_EQ(log.find("] Engine running\n"), log.rfind("] Engine running\n"));
}

TEST(InstanceLock, AcquiredBusyAndFailed) {
    const fs::path folder = fs::path(std::getenv("XDG_CACHE_HOME")) / "lock-test" / "ipc";
    const fs::path lock = folder / "engine_instance.lock";

    const InstanceLockOutcome first = acquireSingleInstanceLock(lock);
    ASSERT_EQ(first.kind, InstanceLockOutcome::Kind::acquired);
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(lock.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(fs::file_size(lock), 0u);

    const InstanceLockOutcome second = acquireSingleInstanceLock(lock);
    EXPECT_EQ(second.kind, InstanceLockOutcome::Kind::busy);
    ::close(first.descriptor);
    const InstanceLockOutcome again = acquireSingleInstanceLock(lock);
    EXPECT_EQ(again.kind, InstanceLockOutcome::Kind::acquired);
    ::close(again.descriptor);

    // A symbolic link at the lock path is a failure, not another engine.
    fs::remove(lock);
    fs::create_symlink(folder / "elsewhere", lock);
    const InstanceLockOutcome linked = acquireSingleInstanceLock(lock);
    EXPECT_EQ(linked.kind, InstanceLockOutcome::Kind::failed);
    EXPECT_EQ(linked.error, ELOOP);
    EXPECT_FALSE(fs::exists(folder / "elsewhere"));
}

TEST(QtScreens, ListsTheServersScreensWithTheirOutputIds) {
    int argc = 1;
    char name[] = "engine_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    const auto screens = platform::makeQtScreens()->screens();
    ASSERT_EQ(screens.size(), static_cast<std::size_t>(QGuiApplication::screens().size()));
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(screens.front().qscreen, QGuiApplication::primaryScreen());
    for (const auto& screen : screens) {
        EXPECT_NE(screen.displayNumber, 0u) << screen.connector;
        EXPECT_FALSE(screen.name.empty());
        EXPECT_EQ(screen.connector, screen.qscreen->name().toStdString());
        EXPECT_EQ(screen.geometry.width, screen.qscreen->geometry().width());
        EXPECT_EQ(screen.builtIn, platform::isBuiltInConnector(screen.connector));
    }
    EXPECT_TRUE(platform::isBuiltInConnector("eDP-1"));
    EXPECT_TRUE(platform::isBuiltInConnector("LVDS1"));
    EXPECT_FALSE(platform::isBuiltInConnector("HDMI-1"));
}

// Sees every Quit event the application gets, and ends the event loop when the event posted to it
// comes.
class QuitWatch : public QObject {
public:
    bool quitCame = false;
    bool eventFilter(QObject*, QEvent* event) override {
        quitCame = quitCame || event->type() == QEvent::Quit;
        return false;
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            QCoreApplication::exit(0);
            return true;
        }
        return QObject::event(event);
    }
};

// A monitor change takes every stage window away before the new ones come, and the tray icon is no
// window: neither the last window closing nor a QEventLoopLocker released while none is shown (Qt's
// automatic quit) may end the engine. That quit posts its Quit event at once, so an event posted
// after it ends the loop only once it has been delivered.
TEST(EngineLifetime, NoWindowLeftEndsTheEngine) {
    int argc = 1;
    char name[] = "engine_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    keepRunningUntilAskedToQuit();
    QuitWatch watch;
    app.installEventFilter(&watch);
    QWindow window;
    QTimer::singleShot(0, &app, [&] {
        window.show();
        window.close();
        { const QEventLoopLocker lastLock; }
        QCoreApplication::postEvent(&watch, new QEvent(QEvent::User));
    });
    app.exec();
    EXPECT_FALSE(watch.quitCame) << "Qt quit the engine with no window left";
}

} // namespace
