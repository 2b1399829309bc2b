// The cost of following the desktop around the stages.
//
// ClassifyStageCoverage: one stage classified against 100 windows (and the whole query's rules for a
// window list of 100 entries), the work of every coverage query off the main thread.
// CoveredStageCpu/covered:1 and /covered:0: the engine's delegate with one stage on an X server of its
// own with openbox, its housekeeping tick running every 1.6 s as at launch, for 10 s of the event loop
// with a window of another application covering all but a strip of the screen (the stage halts) or
// with no window; the counters are the process's CPU time as a share of one core (cpu_percent) and
// the frames the stage submitted (frames).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <random>

#include "bench/engine/EngineBenchSupport.h"
#include "engine/StageCoverage.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"
#include "shared/stage/MetalSharedResources.h"
#include "shared/stage/MetalStageController.h"
#include "shared/themes/ThemeResources.h"
#include "engine/AppDelegate.h"
#include "tests/engine/DesktopTestWindows.h"
#include "tests/support/PrivateDisplay.h"

namespace {

std::vector<platform::DesktopWindowInfo> randomWindows(int count) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(-200, 1800), y(-100, 1000), w(100, 900), h(80, 700);
    std::vector<platform::DesktopWindowInfo> windows;
    for (int i = 0; i < count; ++i) {
        platform::DesktopWindowInfo info;
        info.windowNumber = static_cast<std::uint32_t>(i + 1);
        info.layer = i % 10 == 0 ? platform::floatingLayer : platform::normalLayer;
        info.ownerPID = 100 + i % 7;
        info.alpha = i % 9 == 0 ? 0.7 : 1.0;
        info.bounds = platform::DesktopRect{x(random), y(random), w(random), h(random)};
        windows.push_back(info);
    }
    return windows;
}

void ClassifyStageCoverage(benchmark::State& state) {
    const std::vector<platform::DesktopWindowInfo> windows = randomWindows(static_cast<int>(state.range(0)));
    const std::vector<platform::DesktopRect> rects = opaqueWindowRects(windows, 1);
    const platform::DesktopRect stage{0, 0, 1920, 1080};
    for (auto _ : state) {
        benchmark::DoNotOptimize(classifyStageCoverage(rects, stage));
    }
    state.counters["opaque_windows"] = static_cast<double>(rects.size());
}
BENCHMARK(ClassifyStageCoverage)->ArgName("windows")->Arg(100)->Unit(benchmark::kMicrosecond);

void ComputeStageCoverage(benchmark::State& state) {
    const std::vector<platform::DesktopWindowInfo> windows = randomWindows(static_cast<int>(state.range(0)));
    const std::vector<StageCoverageProbe> probes = {{0, {0, 0, 1920, 1080}}, {1, {1920, 0, 1920, 1080}}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(computeStageCoverage(windows, 1, probes, true));
    }
}
BENCHMARK(ComputeStageCoverage)->ArgName("windows")->Arg(100)->Unit(benchmark::kMicrosecond);

using engine_bench::monotonicSeconds;
using engine_bench::processCpuSeconds;
using engine_bench::runEventLoop;
using engine_bench::StageOnlyDelegate;

void CoveredStageCpu(benchmark::State& state) {
    const bool covered = state.range(0) != 0;
    const std::unique_ptr<StageOnlyDelegate> made = engine_bench::makeStageDelegate();
    if (made == nullptr) {
        state.SkipWithError("no theme or no OpenGL 4.3");
        return;
    }
    StageOnlyDelegate& delegate = *made;
    if (delegate.stageSet().size() != 1) {
        state.SkipWithError("no stage");
        return;
    }
    delegate.observeDesktopActivity();
    delegate.syncGlobalClickMonitor();
    delegate.updateDesktopCursorTimer();
    QTimer housekeeping;
    QObject::connect(&housekeeping, &QTimer::timeout, [&] { delegate.housekeepingTick(); });
    housekeeping.start(1600);
    MetalStageController& stage = *delegate.stageSet().front();

    desktop_test::ClientWindows client;
    if (covered) {
        client.open({.x = 0, .y = 0, .width = 1280, .height = 780, .decorated = false});
    }
    // Past the coverage verdict and the drawable purge of a halted stage, or the first frames.
    const double deadline = monotonicSeconds() + 15;
    while (monotonicSeconds() < deadline &&
           (covered ? !(stage.windowFullyCoveredByDesktopWindows && stage.didPurgeDrawablesWhileHalted)
                    : false)) {
        runEventLoop(0.2);
    }
    runEventLoop(2);
    if (covered && !stage.windowFullyCoveredByDesktopWindows) {
        state.SkipWithError("the window never covered the stage");
        return;
    }
    double cpuPercent = 0;
    double frames = 0;
    for (auto _ : state) {
        const std::uint64_t before = stage.framesSubmitted;
        const double cpu0 = processCpuSeconds();
        const double wall0 = monotonicSeconds();
        runEventLoop(10);
        const double wall = monotonicSeconds() - wall0;
        cpuPercent = (processCpuSeconds() - cpu0) / wall * 100;
        frames = static_cast<double>(stage.framesSubmitted - before);
        state.SetIterationTime(wall);
    }
    state.counters["cpu_percent"] = cpuPercent;
    state.counters["frames"] = frames;
    delegate.tearDownStages();
}
BENCHMARK(CoveredStageCpu)
    ->ArgName("covered")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

// The stage benchmarks need an X server with a window manager of their own, as the tests have.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    testsupport::PrivateDisplay display({.gpuShareGroup = true, .windowManager = true});
    if (!display.failure().empty()) {
        std::fprintf(stderr, "%s\n", display.failure().c_str());
        return 1;
    }
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
