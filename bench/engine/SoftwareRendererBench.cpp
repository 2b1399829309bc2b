// SoftwareRendererDefault: the engine as installed (the build's program, default settings, a home of
// its own) on the caller's X server, which needs one 1920 x 1080 screen and a software renderer (as
// Xvfb's Mesa is). Once its tile programs are linked (linking_s: how long that went on), for 20 s of its
// running with no studio open, the counters are the engine process's CPU time as a share of one core
// (cpu_percent), the frames its stages submitted (frames), their rate (fps) and the CPU time per frame
// (cpu_ms_per_frame). The frames are read
// from the engine's state, which it sends while its studio runs: the studio is opened for a moment
// before and after the 20 s, and the rate is taken over the whole span between the two readings.
#include "bench/support/BenchEngine.h"
#include "platform/NotificationsDBus.h"
#include "platform/UserDefaults.h"
#include "shared/link/CommandChannel.h"
#include "shared/link/StateChannel.h"
#include "tests/support/EngineProcess.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using benchengine::named;
using benchengine::pumpUntil;

double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The user and system CPU seconds of process `pid` (all its threads); negative when unreadable.
double processCpuSeconds(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    // Fields 3 to 13 come before utime (14) and stime (15).
    for (int i = 3; i <= 13 && fields >> field; ++i) {
    }
    unsigned long long user = 0, system = 0;
    if (!(fields >> user >> system)) {
        return -1;
    }
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

class InstalledEngine {
public:
    InstalledEngine() : center_(platform::makeDBusNotificationCenter()) {
        if (center_) {
            center_->observe(kStudioIPCStateNotification, [this](const platform::NotificationUserInfo& info) {
                if (auto snapshot = decodeStateNotification(info)) {
                    latest_ = std::move(snapshot);
                    latestAt_ = monotonicSeconds();
                }
            });
        }
    }
    ~InstalledEngine() {
        if (center_) {
            benchengine::quitEngine(engine_, *center_);
        }
    }

    std::string start() {
        if (!center_) {
            return "no session bus";
        }
        return benchengine::startEngine(engine_);
    }

    // The engine's state with its stages' frames, read through a studio opened for it and closed
    // again; none when no state with frames came.
    std::optional<StudioStateSnapshot> frameReading() {
        latest_.reset();
        send(named("openStudio"));
        const bool read = pumpUntil(
            [&] {
                send(named("requestState"));
                return pumpUntil([&] { return latest_ && latest_->stageFramesSubmitted; }, 200ms);
            },
            60s);
        closeStudio();
        return read ? latest_ : std::nullopt;
    }
    double readingTime() const { return latestAt_; }
    qint64 pid() const { return engine_.processId(); }
    // Whether the engine's thread that links the scene's tile programs off the frame path still runs
    // (it ends once nothing is left to link).
    bool linking() const {
        std::error_code error;
        for (const auto& task :
             fs::directory_iterator("/proc/" + std::to_string(engine_.processId()) + "/task", error)) {
            if (test_support::readFile(task.path() / "comm") == "nimbrel-links\n") {
                return true;
            }
        }
        return false;
    }

private:
    void send(const StudioIPCCommand& command) {
        sendCommand(*center_, command);
        center_->flush();
    }
    void closeStudio() {
        const std::vector<long> studios = test_support::childrenNamed(engine_.processId(), "NimbrelStudio");
        for (long studio : studios) {
            ::kill(static_cast<pid_t>(studio), SIGTERM);
        }
        for (long studio : studios) {
            pumpUntil([&] { return test_support::processEnded(studio); }, 30s);
        }
    }

    std::unique_ptr<platform::NotificationCenter> center_;
    QProcess engine_;
    std::optional<StudioStateSnapshot> latest_;
    double latestAt_ = 0;
};

void SoftwareRendererDefault(benchmark::State& state) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (QGuiApplication::screens().size() != 1 || screen == nullptr ||
        screen->geometry().size() != QSize(1920, 1080)) {
        state.SkipWithError("needs one 1920 x 1080 screen");
        return;
    }
    InstalledEngine engine;
    if (const std::string failure = engine.start(); !failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    const std::optional<StudioStateSnapshot> opening = engine.frameReading();
    if (!opening) {
        state.SkipWithError("no state with the stages' frames");
        return;
    }
    if (opening->qualityTierReason != std::optional<std::string>("softwareRenderer")) {
        state.SkipWithError("the engine does not draw on a software renderer here");
        return;
    }
    // The steady state: the tile programs linked (on a busy machine, without the driver's shader cache
    // of an earlier run, that takes minutes), the studio gone and the stage back to its own pace. The
    // linking thread starts with the stage's first frames and may start again for a set asked for
    // later: linking is over once it has not run for a few seconds on end.
    const double linkStart = monotonicSeconds();
    double lastLinking = linkStart;
    pumpUntil(
        [&] {
            const double now = monotonicSeconds();
            if (engine.linking()) {
                lastLinking = now;
            }
            return now - lastLinking > 5;
        },
        600s);
    state.counters["linking_s"] = lastLinking - linkStart;
    pumpUntil([] { return false; }, 2s);
    const std::optional<StudioStateSnapshot> first = engine.frameReading();
    if (!first) {
        state.SkipWithError("no state with the stages' frames");
        return;
    }
    const double firstAt = engine.readingTime();
    pumpUntil([] { return false; }, 2s);
    double cpuPercent = 0;
    for (auto _ : state) {
        const double cpu0 = processCpuSeconds(engine.pid());
        const double wall0 = monotonicSeconds();
        pumpUntil([] { return false; }, 20s);
        const double wall = monotonicSeconds() - wall0;
        cpuPercent = (processCpuSeconds(engine.pid()) - cpu0) / wall * 100;
        state.SetIterationTime(wall);
    }
    const std::optional<StudioStateSnapshot> last = engine.frameReading();
    if (!last) {
        state.SkipWithError("no state with the stages' frames at the end");
        return;
    }
    const double span = engine.readingTime() - firstAt;
    const double frames = static_cast<double>(*last->stageFramesSubmitted - *first->stageFramesSubmitted);
    state.counters["cpu_percent"] = cpuPercent;
    state.counters["fps"] = frames / span;
    state.counters["frames"] = frames / span * 20;
    state.counters["paced_fps"] = last->stageFramesPerSecond.value_or(0);
    // What a frame costs, which a busy machine that holds the rate down changes far less.
    state.counters["cpu_ms_per_frame"] = frames > 0 ? cpuPercent * 10 * span / frames : 0;
}
BENCHMARK(SoftwareRendererDefault)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const fs::path root = benchengine::makePrivateHome("nimbrel-installed");
    QGuiApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code error;
    fs::remove_all(root, error);
    return 0;
}
