// One studio command through the real engine and back: sign and send "setSaverSeconds" on the session
// bus, the engine's dispatch and snapshot, its state message, and this process's verification and
// decoding of it. The engine runs with a home of its own (its desktop pictures in a file there) on the
// caller's X server; the studio it starts is the build's.
#include "platform/NotificationsDBus.h"
#include "platform/UserDefaults.h"
#include "shared/link/CommandChannel.h"
#include "shared/link/StateChannel.h"

#include <QCoreApplication>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A command with only its action.
StudioIPCCommand named(std::string action) {
    StudioIPCCommand command;
    command.action = std::move(action);
    return command;
}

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

// A private home with the XDG folders, for this process and the engine it starts.
fs::path makePrivateHome() {
    char pattern[] = "/tmp/nimbrel-roundtrip.XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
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

std::string readFile(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void CommandRoundTrip(benchmark::State& state) {
    const fs::path root = makePrivateHome();
    int argc = 1;
    char name[] = "bench_link_roundtrip";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    auto defaults = platform::UserDefaults::openApplication(platform::DefaultsDomain::engine);
    defaults->set("NimbrelFirstRunOnboardedV1", true);
    defaults->flush();
    const auto center = platform::makeDBusNotificationCenter();
    if (!center) {
        state.SkipWithError("no session bus");
        return;
    }
    std::optional<StudioStateSnapshot> latest;
    center->observe(kStudioIPCStateNotification, [&](const platform::NotificationUserInfo& info) {
        if (auto snapshot = decodeStateNotification(info)) {
            latest = std::move(snapshot);
        }
    });

    QProcess engine;
    engine.setProgram(QStringLiteral(NIMBREL_BUILD_DIR "/bin/Nimbrel"));
    engine.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    engine.start();
    const fs::path log = root / "state" / "Nimbrel" / "logs" / "nimbrel.log";
    if (!engine.waitForStarted() ||
        !pumpUntil([&] { return readFile(log).find("] Engine running\n") != std::string::npos; }, 60s)) {
        state.SkipWithError("the engine did not start");
        return;
    }
    // The engine sends its state while its studio runs.
    StudioIPCCommand open = named("openStudio");
    sendCommand(*center, open);
    const bool studioUp = pumpUntil(
        [&] {
            sendCommand(*center, named("requestState"));
            return pumpUntil([&] { return latest.has_value(); }, 200ms);
        },
        60s);
    std::int64_t seconds = 1000;
    if (studioUp) {
        for (auto _ : state) {
            StudioIPCCommand command = named("setSaverSeconds");
            command.intValue = ++seconds;
            sendCommand(*center, command);
            if (!pumpUntil([&] { return latest && latest->autoSaverSeconds == seconds; }, 10s)) {
                state.SkipWithError("no answer within 10 s");
                break;
            }
        }
    } else {
        state.SkipWithError("no state from the engine");
    }
    sendCommand(*center, named("quitEngine"));
    center->flush();
    if (!engine.waitForFinished(20000)) {
        engine.kill();
        engine.waitForFinished();
    }
    std::error_code error;
    fs::remove_all(root, error);
}
BENCHMARK(CommandRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

} // namespace
