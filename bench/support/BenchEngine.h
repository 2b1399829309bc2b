#pragma once

// The build's engine as a benchmark starts it: in a home of its own, on the caller's session bus and
// X server, past its first run, and asked to quit at the end.

#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "shared/link/CommandChannel.h"
#include "tests/support/EngineProcess.h"

#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchengine {

// A command with only its action.
inline StudioIPCCommand named(std::string action) {
    StudioIPCCommand command;
    command.action = std::move(action);
    return command;
}

// Runs the event loop until the condition holds or the time is up; the condition's last answer.
template <typename Condition> bool pumpUntil(Condition condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A private home with the XDG folders in a new folder "/tmp/<prefix>.XXXXXX", for this process and the
// engine it starts: its desktop pictures in a file there, its sound on SDL's dummy driver.
inline std::filesystem::path makePrivateHome(const std::string& prefix) {
    namespace fs = std::filesystem;
    std::string pattern = "/tmp/" + prefix + ".XXXXXX";
    const fs::path root = ::mkdtemp(pattern.data());
    for (const char* name : {"home", "config", "data", "cache", "state", "runtime"}) {
        fs::create_directories(root / name);
        fs::permissions(root / name, fs::perms::owner_all);
    }
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    ::setenv("NIMBREL_DESKTOP_PICTURES", (root / "desktop-pictures.json").c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    return root;
}

// Starts the build's engine past its first run, so that it opens nothing by itself (every other
// setting its default), and waits until it runs: an empty text, else why not.
inline std::string startEngine(QProcess& engine) {
    using namespace std::chrono_literals;
    auto defaults = platform::UserDefaults::openApplication(platform::DefaultsDomain::engine);
    defaults->set("NimbrelFirstRunOnboardedV1", true);
    defaults->flush();
    engine.setProgram(QStringLiteral(NIMBREL_BUILD_DIR "/bin/Nimbrel"));
    engine.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    engine.start();
    if (!engine.waitForStarted() || !pumpUntil(test_support::engineRunning, 60s)) {
        return "the engine did not start";
    }
    return {};
}

// Asks a running engine to quit and waits for it; after 20 s it is killed.
inline void quitEngine(QProcess& engine, platform::NotificationCenter& center) {
    if (engine.state() == QProcess::NotRunning) {
        return;
    }
    sendCommand(center, named("quitEngine"));
    center.flush();
    if (!engine.waitForFinished(20000)) {
        engine.kill();
        engine.waitForFinished();
    }
}

} // namespace benchengine
