#pragma once

#include "EngineTestSupport.h"
#include "TrayTestSupport.h"
#include "platform/NotificationsDBus.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace shell_test {

using namespace std::chrono_literals;

// Runs the event loop until the condition holds or the time is up.
template <typename Condition> bool pumpUntil(Condition condition, std::chrono::milliseconds limit = 20000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

// Makes `window` the application's active window, so that its shortcuts take the keys sent to it,
// without taking the X server's input focus, which the other tests on the server share.
// (activateWindow(), which Qt 6.5 names in place of this call, asks the server for the focus.)
inline void makeActiveWindow(QWidget* window) {
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(window);
    QT_WARNING_POP
}

inline std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::filesystem::path fakeStudioLog() {
    return std::filesystem::path(std::getenv("HOME")) / "fake-studio.log";
}

inline std::vector<std::string> fakeStudioLines() {
    std::ifstream in(fakeStudioLog());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

inline std::filesystem::path fakeStudioExecutable() {
    return std::filesystem::path(NIMBREL_BUILD_DIR) / "bin" / "fake_studio";
}

// An engine delegate on the test's bus with the program's tray, not yet launched, given `arguments` and
// starting the studio from `studio` (the fake studio unless told).
inline std::unique_ptr<AppDelegate> makeDelegate(std::vector<std::string> arguments = {"Nimbrel"},
                                                 std::filesystem::path studio = fakeStudioExecutable()) {
    EngineEnvironment environment =
        engine_test::withTray(engine_test::environmentWith({engine_test::screen("Left", 1)}));
    environment.notifications = platform::makeDBusNotificationCenter();
    environment.launchArguments = std::move(arguments);
    environment.studioExecutable = std::move(studio);
    return std::make_unique<AppDelegate>(std::move(environment));
}

// Opens a panel through `open` (given where the panel answers) and handles events as the program's
// own loop does until the panel has answered: the first item chosen, none when it was cancelled.
template <typename Open> std::optional<std::filesystem::path> chooseInPanel(Open open) {
    std::optional<std::vector<std::filesystem::path>> answer;
    open([&answer](std::vector<std::filesystem::path> items) { answer = std::move(items); });
    pumpUntil([&] { return answer.has_value(); }, 60000ms);
    if (!answer || answer->empty()) {
        return std::nullopt;
    }
    return answer->front();
}

} // namespace shell_test
