#include "shared/localization/AppLocaleStrings.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Counts heap allocations so that the benchmarks can report them per iteration. GCC cannot see
// that the replaced operator new hands out malloc'd blocks, hence the pragma.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<std::int64_t> allocations{0};
}

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1)) {
        return block;
    }
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace {

void reportAllocations(benchmark::State& state, std::int64_t before) {
    state.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(allocations.load() - before),
                                                       benchmark::Counter::kAvgIterations);
}

// Building the whole record, as every caller does before reading a few fields.
void BM_ForLanguage(benchmark::State& state) {
    const AppLanguage language = kAllAppLanguages[static_cast<std::size_t>(state.range(0))];
    const std::int64_t before = allocations.load();
    for (auto _ : state) {
        AppLocaleStrings strings = AppLocaleStrings::forLanguage(language);
        benchmark::DoNotOptimize(strings);
    }
    reportAllocations(state, before);
    state.SetLabel(std::string(rawValue(language)));
}
BENCHMARK(BM_ForLanguage)->DenseRange(0, static_cast<int>(kAllAppLanguages.size()) - 1);

// Building the record and formatting one count, the typical use of a formatter.
void BM_ForLanguageAndFormat(benchmark::State& state) {
    std::int64_t count = 0;
    const std::int64_t before = allocations.load();
    for (auto _ : state) {
        const AppLocaleStrings strings = AppLocaleStrings::forLanguage(AppLanguage::fr);
        std::string text = strings.gallery.editionCount(++count % 100);
        benchmark::DoNotOptimize(text);
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_ForLanguageAndFormat);

void BM_FocusRunningTitle(benchmark::State& state) {
    const AppLocaleStrings strings = AppLocaleStrings::forLanguage(AppLanguage::ja);
    std::int64_t seconds = 0;
    const std::int64_t before = allocations.load();
    for (auto _ : state) {
        ++seconds;
        std::string text = strings.menu.focusRunningTitle(seconds / 60, seconds % 60);
        benchmark::DoNotOptimize(text);
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_FocusRunningTitle);

// A formatter with two plural choices and three grouped counts (French: narrow no-break spaces).
void BM_PondSummaryBadge(benchmark::State& state) {
    const AppLocaleStrings strings = AppLocaleStrings::forLanguage(AppLanguage::fr);
    std::int64_t coins = 0;
    const std::int64_t before = allocations.load();
    for (auto _ : state) {
        coins += 997;
        std::string text = strings.mixer.pondSummaryBadge(coins % 13, 12, coins);
        benchmark::DoNotOptimize(text);
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_PondSummaryBadge);

} // namespace
