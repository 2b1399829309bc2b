#pragma once

// The engine of the build as a real process, for tests that watch it and its children.

#include "platform/UserDefaults.h"
#include "tests/support/ProcessTestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

// Runs the event loop until the condition holds or the time is up; the condition's last answer.
template <typename Condition>
bool pumpUntil(Condition condition, std::chrono::seconds limit = std::chrono::seconds(30)) {
    return waitFor(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return condition();
        },
        limit);
}

// Presses `keys` in the visible window of process `pid` (the test's X server has no window manager,
// so the window is given the input focus directly).
inline bool pressKeysInWindowOf(qint64 pid, const QString& keys) {
    QString window;
    const bool found = pumpUntil([&] {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--pid"), QString::number(pid)});
        search.waitForFinished();
        window =
            QString::fromUtf8(search.readAllStandardOutput()).split(QLatin1Char('\n')).value(0).trimmed();
        return !window.isEmpty();
    });
    if (!found) {
        return false;
    }
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}) == 0 &&
           QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
}

inline std::filesystem::path engineLogFile() {
    return std::filesystem::path(std::getenv("XDG_STATE_HOME")) / "Nimbrel" / "logs" / "nimbrel.log";
}

// The engine of the build outside test mode (its log then lands in the test's state folder), past
// its first run so that it opens nothing by itself.
inline std::unique_ptr<QProcess>
startEngine(const QStringList& arguments = {},
            QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels) {
    auto defaults = platform::UserDefaults::openApplication(platform::DefaultsDomain::engine);
    defaults->set("NimbrelFirstRunOnboardedV1", true);
    defaults->flush();
    auto engine = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("ORVANTA_TEST_MODE"));
    engine->setProcessEnvironment(environment);
    engine->setProgram(QStringLiteral(NIMBREL_BUILD_DIR "/bin/Nimbrel"));
    engine->setArguments(arguments);
    engine->setProcessChannelMode(channels);
    engine->start();
    return engine;
}

inline bool engineRunning() {
    return readFile(engineLogFile()).find("] Engine running\n") != std::string::npos;
}

// The process ids of the children of `pid` whose program is `name`.
inline std::vector<long> childrenNamed(long pid, const std::string& name) {
    std::vector<long> found;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::istringstream children(readFile(task.path() / "children"));
        for (long child = 0; children >> child;) {
            if (readFile("/proc/" + std::to_string(child) + "/comm") == name + "\n") {
                found.push_back(child);
            }
        }
    }
    return found;
}

// True once `pid` has ended: no such process, or only its zombie is left.
inline bool processEnded(long pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return stat.empty() || close == std::string::npos || stat.compare(close + 1, 3, " Z ") == 0 ||
           stat.compare(close + 1, 3, " X ") == 0;
}

// What `pid` is doing, for a failure's message: its state, and each thread's name, state and the
// kernel function it waits in.
inline std::string describeProcess(long pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    if (readFile(proc + "/stat").empty()) {
        return "process " + std::to_string(pid) + " is gone";
    }
    std::string text = "process " + std::to_string(pid) + ":";
    std::error_code error;
    for (std::filesystem::directory_iterator it(proc + "/task", error), end; !error && it != end;
         it.increment(error)) {
        std::string name = readFile(it->path() / "comm");
        if (!name.empty() && name.back() == '\n') {
            name.pop_back();
        }
        const std::string stat = readFile(it->path() / "stat");
        const auto close = stat.rfind(')');
        const std::string state = close == std::string::npos ? "?" : stat.substr(close + 2, 1);
        text += " " + name + " " + state + " " + readFile(it->path() / "wchan") + ";";
    }
    return text;
}

// True once `pid` holds a process descriptor (a watchdog that watches its engine).
inline bool holdsPidfd(long pid) {
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
         !error && it != end; it.increment(error)) {
        if (std::filesystem::read_symlink(it->path(), error) == "anon_inode:[pidfd]") {
            return true;
        }
    }
    return false;
}

} // namespace test_support
