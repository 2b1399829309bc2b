// What the stages leave of the engine's main thread, and how evenly they draw.
//
// MainThreadWhileStagesDraw/threads:1 and /threads:0: two stages on the first screen at the eco tier (1080p
// on the benchmarks' 1920 x 1080 X server), drawing for 10 s of the event loop, while a 1 ms timer runs on
// the main thread, with the GL work on the stages' render threads or on the main thread. Counters: the
// timer's lateness (each interval past its 1 ms) at the 50th and 99th percentiles in ms (timer_late_p50_ms,
// timer_late_p99_ms); each stage's frame intervals at the 99th percentile as a multiple of the eco tier's
// nominal interval (frame_interval_p99_ratio, the larger of the two), its frames per second (fps, the
// smaller) and the nominal rate (nominal_fps). A stage whose renderer can't keep up on the machine shows it
// in fps below nominal_fps; the interval goal is meant for a machine where it does.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cstdlib>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/support/Percentile.h"
#include "shared/stage/MetalSharedResources.h"
#include "shared/stage/MetalStageController.h"
#include "shared/stage/StageRenderThread.h"
#include "shared/themes/ThemeResources.h"

namespace {

using bench_support::percentile;

void MainThreadWhileStagesDraw(benchmark::State& state) {
    // threads:1 draws on the stages' render threads, threads:0 on the main thread.
    ::setenv(kStageRenderThreadsVariable, state.range(0) != 0 ? "1" : "0", 1);
    const std::optional<ThemeCartridge> cartridge =
        ThemeCartridge::load(ThemeResources::builtinThemesFolder() / "01-velmora", AppLanguage::en);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!cartridge || screen == nullptr || MetalSharedResources::shared() == nullptr) {
        state.SkipWithError("no theme, no screen or no OpenGL 4.3");
        return;
    }
    std::vector<std::unique_ptr<MetalStageController>> stages;
    for (int i = 0; i < 2; ++i) {
        auto stage = MetalStageController::make(i, screen, i == 0, *cartridge,
                                                ThemeResources::resourcesFolder(), nullptr, nullptr);
        if (!stage) {
            state.SkipWithError("no stage");
            return;
        }
        stage->setQualityTier("eco");
        stages.push_back(std::move(stage));
    }
    // Past the first frames and the theme's load.
    {
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double nominal =
        1.0 / std::max(1.0f, stages.front()->displayLink->preferredFrameRateRange().preferred);

    std::vector<double> lateness;
    std::vector<std::vector<double>> intervals(stages.size());
    std::vector<double> lastFrameAt(stages.size(), -1);
    std::vector<std::uint64_t> lastCount(stages.size(), 0);
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        double lastTick = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const double now = static_cast<double>(clock.nsecsElapsed()) / 1e9;
            if (lastTick > 0) {
                lateness.push_back(std::max(0.0, (now - lastTick) * 1000 - 1));
            }
            lastTick = now;
            for (std::size_t s = 0; s < stages.size(); ++s) {
                if (stages[s]->framesSubmitted != lastCount[s]) {
                    lastCount[s] = stages[s]->framesSubmitted;
                    if (lastFrameAt[s] >= 0) {
                        intervals[s].push_back(now - lastFrameAt[s]);
                    }
                    lastFrameAt[s] = now;
                }
            }
        });
        tick.start();
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
    }
    double worstRatio = 0;
    double slowestFps = 1e9;
    for (const auto& stageIntervals : intervals) {
        worstRatio = std::max(worstRatio, percentile(stageIntervals, 0.99) / nominal);
        slowestFps =
            std::min(slowestFps, static_cast<double>(stageIntervals.size()) / std::max(seconds, 1e-9));
    }
    state.counters["timer_late_p50_ms"] = percentile(lateness, 0.5);
    state.counters["timer_late_p99_ms"] = percentile(lateness, 0.99);
    state.counters["frame_interval_p99_ratio"] = worstRatio;
    state.counters["fps"] = slowestFps;
    state.counters["nominal_fps"] = 1 / nominal;
    for (auto& stage : stages) {
        stage->stop();
    }
}
BENCHMARK(MainThreadWhileStagesDraw)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    MetalSharedResources::configureProcess();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
