#include "shared/themes/ThemeScriptSandbox.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>

namespace {

// A small theme script of the usual kind: a drifting custom value every frame and a ripple now and then.
const char* const kScript = R"JS(
var phase = 0;
function onInit(manifest) { phase = manifest && manifest.koiCount ? manifest.koiCount : 0; }
function onTick(dt, t) {
    phase += dt;
    Nimbrel.setCustom(1, Math.sin(t), Math.cos(t), phase % 1, 0);
    if (Math.floor(t * 2) !== Math.floor((t - dt) * 2)) {
        Nimbrel.triggerRipple(0.5 + 0.3 * Math.sin(t), 0.6, 0.8);
    }
}
)JS";

// One onTick call as the scene makes it per frame: the wait on the calling thread, the script's run on
// the worker and the delivery of its actions. The budget is raised so that one slow call on a loaded
// machine does not switch the script off mid-run; "max_ms" is the slowest call, to hold against 8 ms.
void ThemeScriptTick(benchmark::State& state) {
    int delivered = 0;
    ThemeScriptSandbox::Callbacks callbacks;
    callbacks.onSetCustomUniform = [&](std::int64_t, std::array<float, 4>) { ++delivered; };
    callbacks.onTriggerRipple = [&](float, float, float) { ++delivered; };
    ThemeScriptSandbox::Options options;
    options.startBudget = std::chrono::seconds(10);
    options.callBudget = std::chrono::seconds(10);
    auto sandbox = ThemeScriptSandbox::create(kScript, R"({"koiCount": 3})", callbacks, options);
    if (!sandbox) {
        state.SkipWithError("the sandbox did not start");
        return;
    }
    double t = 0;
    double slowest = 0;
    for (auto _ : state) {
        t += 1.0 / 60;
        const auto start = std::chrono::steady_clock::now();
        sandbox->invokeTick(1.0f / 60, t);
        slowest = std::max(
            slowest,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["actions"] = benchmark::Counter(delivered, benchmark::Counter::kAvgIterations);
    state.counters["max_ms"] = slowest;
}
BENCHMARK(ThemeScriptTick)->Unit(benchmark::kMicrosecond);

// Starting a sandbox: the engine, the bridge, the script and onInit, against the 45 ms budget.
void ThemeScriptStart(benchmark::State& state) {
    ThemeScriptSandbox::Options options;
    options.startBudget = std::chrono::seconds(10);
    for (auto _ : state) {
        auto sandbox = ThemeScriptSandbox::create(kScript, R"({"koiCount": 3})", {}, options);
        benchmark::DoNotOptimize(sandbox.get());
    }
}
BENCHMARK(ThemeScriptStart)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
