// UserDefaults::set on a file-backed store: one call against a burst of 1,000 on one key. Each
// iteration does one of each and waits until both are on disk; the counters give the mean
// milliseconds of each, their ratio and the file writes per burst.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "platform/UserDefaults.h"
#include "platform/UserDefaultsJson.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The JSON file storage, counting its writes.
class CountingStorage final : public platform::DefaultsStorage {
public:
    CountingStorage(fs::path file, std::atomic<int>& writes) : file_(std::move(file)), writes_(writes) {}
    platform::DefaultsValue::Dictionary load() override { return file_.load(); }
    bool save(const platform::DefaultsValue::Dictionary& values) override {
        writes_.fetch_add(1);
        return file_.save(values);
    }

private:
    platform::JsonFileDefaultsStorage file_;
    std::atomic<int>& writes_;
};

fs::path scratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    fs::path dir = fs::path(tmp && tmp[0] == '/' ? tmp : "/tmp") /
                   ("nimbrel-defaults-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

void DefaultsSetBurstVersusOne(benchmark::State& state) {
    const fs::path dir = scratchFolder();
    std::atomic<int> writes{0};
    platform::UserDefaults defaults(std::make_unique<CountingStorage>(dir / "engine.json", writes));
    for (int i = 0; i < 40; ++i) {
        defaults.set("other" + std::to_string(i), "a value the file also holds");
    }
    defaults.flush();
    double oneSeconds = 0;
    double burstSeconds = 0;
    int burstWrites = 0;
    std::int64_t value = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        defaults.set("Volume", ++value);
        defaults.flush();
        const auto t1 = Clock::now();
        const int before = writes.load();
        for (int i = 0; i < 1000; ++i) {
            defaults.set("Volume", ++value);
        }
        defaults.flush();
        const auto t2 = Clock::now();
        burstWrites += writes.load() - before;
        oneSeconds += std::chrono::duration<double>(t1 - t0).count();
        burstSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["one_ms"] = 1000 * oneSeconds / n;
    state.counters["burst_ms"] = 1000 * burstSeconds / n;
    state.counters["ratio"] = oneSeconds > 0 ? burstSeconds / oneSeconds : 0;
    state.counters["writes_per_burst"] = burstWrites / n;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

BENCHMARK(DefaultsSetBurstVersusOne)->Unit(benchmark::kMillisecond)->UseRealTime();

// set() alone, as a dragged slider calls it: the caller's cost, the write left to the writer.
void DefaultsSetCallerCost(benchmark::State& state) {
    const fs::path dir = scratchFolder();
    std::atomic<int> writes{0};
    platform::UserDefaults defaults(std::make_unique<CountingStorage>(dir / "studio.json", writes));
    std::int64_t value = 0;
    for (auto _ : state) {
        defaults.set("Volume", ++value);
    }
    defaults.flush();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

BENCHMARK(DefaultsSetCallerCost);

} // namespace
