// One studio command through the real engine and back: sign and send "setSaverSeconds" on the session
// bus, the engine's dispatch and snapshot, its state message, and this process's verification and
// decoding of it. The engine runs with a home of its own (its desktop pictures in a file there) on the
// caller's X server; the studio it starts is the build's.
#include "bench/support/BenchEngine.h"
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

using benchengine::named;
using benchengine::pumpUntil;

void CommandRoundTrip(benchmark::State& state) {
    const fs::path root = benchengine::makePrivateHome("nimbrel-roundtrip");
    int argc = 1;
    char name[] = "bench_link_roundtrip";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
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
    if (const std::string failure = benchengine::startEngine(engine); !failure.empty()) {
        state.SkipWithError(failure.c_str());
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
    benchengine::quitEngine(engine, *center);
    std::error_code error;
    fs::remove_all(root, error);
}
BENCHMARK(CommandRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

} // namespace
