#include "shared/kit/AppBundle.h"
#include "shared/kit/AppLogger.h"
#include "shared/kit/Orvanta.h"
#include "shared/kit/SharedOrvantaConfig.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

// A logger in a private temporary folder, removed when the benchmark ends.
struct ScratchLogger {
    ScratchLogger() {
        Orvanta::configure(buildSharedOrvantaConfig(AppBundle::main(), AppLanguage::en));
        std::string pattern = (std::filesystem::temp_directory_path() / "bench_kit.XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        logger = std::make_unique<AppLogger>(folder, "bench.log", "com.nimbrel.studio", "Nimbrel",
                                             1024 * 1024, false);
    }
    ~ScratchLogger() {
        logger->flushNow();
        logger.reset();
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
    std::unique_ptr<AppLogger> logger;
};

// What the caller's thread pays per line: sanitizing, formatting, the system log and the ring.
void plainLine(benchmark::State& state) {
    ScratchLogger scratch;
    for (auto _ : state) {
        scratch.logger->log(AppLogger::Level::info, "Stage rebuilt for 2 screens in 14 ms", "AppDelegate.cpp",
                            120);
    }
    scratch.logger->flushNow();
}
BENCHMARK(plainLine);

// A plain line with a decimal number and a full stop: nothing in it can be an address.
void plainLineWithDecimals(benchmark::State& state) {
    ScratchLogger scratch;
    for (auto _ : state) {
        scratch.logger->log(AppLogger::Level::info, "Frame took 14.5 ms on display 2.", "AppDelegate.cpp",
                            120);
    }
    scratch.logger->flushNow();
}
BENCHMARK(plainLineWithDecimals);

// A 64 KiB message full of what the sanitizer redacts: paths, addresses, credentials.
void worstCase64KiB(benchmark::State& state) {
    ScratchLogger scratch;
    const std::string piece =
        "see ~/Documents/Reports/q3.pdf from bob@example.com at 192.168.1.20 token=abcdefgh12 ";
    std::string message;
    while (message.size() + piece.size() <= 64 * 1024) {
        message += piece;
    }
    for (auto _ : state) {
        scratch.logger->log(AppLogger::Level::warning, message, "AppDelegate.cpp", 120);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
    scratch.logger->flushNow();
}
BENCHMARK(worstCase64KiB)->Unit(benchmark::kMicrosecond);

} // namespace
