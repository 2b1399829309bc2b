// What handing the scene to Plasma's wallpaper plugin costs the engine per frame, beside drawing it:
// PpmFromFrame turns one frame as read from the GPU (RGBA, bottom row first) into the PPM file the
// plugin reads; FrameToPlugin hands frames to the writer, which writes each into the frames folder
// (in $XDG_RUNTIME_DIR, memory) and keeps the newest three, waiting each time until that frame's file
// is there. Both at 1280 x 800 and 1920 x 1080.
#include "engine/PlasmaWallpaperFrames.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> frameOf(int width, int height) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        rgba[i] = static_cast<std::uint8_t>(i * 7);
    }
    return rgba;
}

void PpmFromFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::vector<std::uint8_t> rgba = frameOf(width, height);
    for (auto _ : state) {
        benchmark::DoNotOptimize(PlasmaWallpaperFrames::ppmFromBottomUpRgba(rgba, width, height));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(rgba.size()));
}
BENCHMARK(PpmFromFrame)->Args({1280, 800})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void FrameToPlugin(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const fs::path folder = fs::path(runtime != nullptr && runtime[0] == '/' ? runtime : "/tmp") /
                            ("nimbrel-bench-frames-" + std::to_string(::getpid()));
    const std::vector<std::uint8_t> rgba = frameOf(width, height);
    {
        PlasmaWallpaperFrames frames(folder);
        int sequence = 0;
        for (auto _ : state) {
            frames.deliver(std::vector<std::uint8_t>(rgba), width, height);
            char name[40];
            std::snprintf(name, sizeof name, "frame-%012d.ppm", ++sequence);
            while (!fs::exists(folder / name)) {
                std::this_thread::yield();
            }
        }
    }
    std::error_code error;
    fs::remove_all(folder, error);
}
BENCHMARK(FrameToPlugin)->Args({1280, 800})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
