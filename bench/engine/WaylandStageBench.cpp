// The engine's CPU on a native Wayland desktop (a sway session of its own) with its stage hidden
// behind a fullscreen window, as a share of the CPU while the stage shows.
#include "bench/engine/EngineBenchSupport.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"
#include "shared/stage/MetalSharedResources.h"
#include "shared/stage/MetalStageController.h"
#include "shared/themes/ThemeResources.h"
#include "engine/AppDelegate.h"
#include "tests/support/SwaySession.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace {

test_support::SwaySession* sway = nullptr;
std::string swayFailure;

using engine_bench::monotonicSeconds;
using engine_bench::processCpuSeconds;
using engine_bench::runEventLoop;
using engine_bench::StageOnlyDelegate;

// CPU percent of one core over `seconds` of the event loop, and the frames submitted meanwhile.
std::pair<double, double> measure(MetalStageController& stage, double seconds) {
    const std::uint64_t frames = stage.framesSubmitted;
    const double cpu = processCpuSeconds();
    const double wall = monotonicSeconds();
    runEventLoop(seconds);
    return {(processCpuSeconds() - cpu) / (monotonicSeconds() - wall) * 100,
            static_cast<double>(stage.framesSubmitted - frames)};
}

void HiddenStageCpuShare(benchmark::State& state) {
    if (sway == nullptr) {
        state.SkipWithError(swayFailure.c_str());
        return;
    }
    const std::unique_ptr<StageOnlyDelegate> made = engine_bench::makeStageDelegate();
    if (made == nullptr) {
        state.SkipWithError("no theme or no OpenGL 4.3");
        return;
    }
    StageOnlyDelegate& delegate = *made;
    if (delegate.stageSet().size() != 1 || !delegate.stageSet().front()->drawsIntoBackgroundSurface()) {
        state.SkipWithError("no stage on the compositor's background");
        return;
    }
    QTimer housekeeping;
    QObject::connect(&housekeeping, &QTimer::timeout, [&] { delegate.housekeepingTick(); });
    housekeeping.start(1600);
    MetalStageController& stage = *delegate.stageSet().front();
    runEventLoop(2);

    double visible = 0, hidden = 0, hiddenFrames = 0, visibleFrames = 0;
    for (auto _ : state) {
        std::tie(visible, visibleFrames) = measure(stage, 8);
        sway->message({"for_window [app_id=\"nimbrel-bench-terminal\"] fullscreen enable"});
        sway->startClient({"foot", "--app-id", "nimbrel-bench-terminal"});
        const double deadline = monotonicSeconds() + 20;
        while (monotonicSeconds() < deadline && !(stage.isHalted() && stage.didPurgeDrawablesWhileHalted)) {
            runEventLoop(0.2);
        }
        if (!stage.isHalted()) {
            state.SkipWithError("the fullscreen window never hid the stage");
            break;
        }
        runEventLoop(1);
        std::tie(hidden, hiddenFrames) = measure(stage, 8);
        state.SetIterationTime(16);
    }
    sway->message({"[app_id=\"nimbrel-bench-terminal\"]", "kill"});
    state.counters["visible_cpu_percent"] = visible;
    state.counters["visible_frames"] = visibleFrames;
    state.counters["hidden_cpu_percent"] = hidden;
    state.counters["hidden_frames"] = hiddenFrames;
    state.counters["hidden_share_percent"] = visible > 0 ? hidden / visible * 100 : 0;
    delegate.tearDownStages();
}
BENCHMARK(HiddenStageCpuShare)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

// Runs without a desktop: sway of its own, the engine's Qt on its Wayland platform.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    test_support::SessionUser user;
    test_support::SwaySession headless(user, {}, test_support::SwaySession::Outputs::comeAndGo);
    if (headless.failure().empty()) {
        sway = &headless;
        test_support::enterWaylandSession(headless.waylandSocket());
    } else {
        swayFailure = headless.failure();
        std::fprintf(stderr, "%s\n", swayFailure.c_str());
        if (test_support::SwaySession::installed()) {
            return 1;
        }
    }
    MetalSharedResources::configureProcess();
    if (sway == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
