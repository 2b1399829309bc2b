#pragma once

#include "EngineTestSupport.h"
#include "platform/NotificationsDBus.h"

#include <QCoreApplication>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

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

// An engine delegate on the test's bus with the fake studio, not yet launched.
inline std::unique_ptr<AppDelegate> makeDelegate(std::vector<std::string> arguments = {"Nimbrel"}) {
    EngineEnvironment environment = engine_test::environmentWith({engine_test::screen("Left", 1)});
    environment.notifications = platform::makeDBusNotificationCenter();
    auto delegate = std::make_unique<AppDelegate>(std::move(environment));
    delegateFields(*delegate).launchArguments = std::move(arguments);
    delegateFields(*delegate).studioExecutableOverride = fakeStudioExecutable();
    return delegate;
}

} // namespace shell_test
