// SoftwareRendererDefault: the engine as installed (the build's program, default settings, a home of
// its own) on the caller's X server, which needs one 1920 x 1080 screen and a software renderer (as
// Xvfb's Mesa is). Once its tile programs are linked (linking_s: how long that went on), for 20 s of its
// running with no studio open, the counters are the engine process's CPU time as a share of one core
// (cpu_percent), the frames its stages submitted (frames), their rate (fps) and the CPU time per frame
// (cpu_ms_per_frame). The frames are read
// from the engine's state, which it sends while its studio runs: the studio is opened for a moment
// before and after the 20 s, and the rate is taken over the whole span between the two readings.
#include "bench/support/BenchEngine.h"
#include "bench/support/InstalledEngine.h"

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

using benchengine::InstalledEngine;
using benchengine::monotonicSeconds;
using benchengine::processCpuSeconds;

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
    // The steady state: the tile programs linked, the studio gone and the stage back to its own pace.
    state.counters["linking_s"] = engine.waitUntilLinked();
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
