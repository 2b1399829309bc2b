// The music analysis of a 10-minute track, fed to the analysis in the tap's 1024-frame buffers at
// 48 kHz, measured on the bench's own thread: realtime_percent is the thread's CPU time for the whole
// track as a share of the track's real-time length (600 s).
#include "AudioBenchSupport.h"
#include "shared/audio/AudioOutputOffline.h"
#include "shared/audio/LakeAudioSynth.h"
#include "shared/audio/MusicPlayerEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int kFrames = 1024;
constexpr double kRate = 48000;
constexpr double kTrackSeconds = 600;

using audiobench::InlineQueue;
using audiobench::threadSeconds;

// Eight seconds of music-like sound (a bass kick every half second, a chord, a hi-hat of noise),
// repeated for the whole track.
std::vector<float> loop(int channel) {
    std::vector<float> v(static_cast<std::size_t>(8 * kRate));
    std::uint64_t x = 0x9E3779B97F4A7C15ULL + static_cast<std::uint64_t>(channel);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double beat = std::fmod(t, 0.5);
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        const double noise = static_cast<double>(x % 2001) / 1000.0 - 1.0;
        double s = 0.6 * std::exp(-beat * 18) * std::sin(2 * std::numbers::pi * 55 * beat);
        s += 0.08 * (std::sin(2 * std::numbers::pi * 261.6 * t) + std::sin(2 * std::numbers::pi * 329.6 * t) +
                     std::sin(2 * std::numbers::pi * 392.0 * t));
        s += 0.05 * noise * std::exp(-std::fmod(t + 0.25, 0.5) * 40);
        v[i] = static_cast<float>(s);
    }
    return v;
}

void BM_MusicAnalysisTenMinutes(benchmark::State& state) {
    InlineQueue queue;
    AudioOutputOfflineBackend backend;
    LakeAudioSynth synth(queue, backend, LakeAudioSynth::Options{});
    MusicPlayerEngine player(synth, queue);
    const std::vector<float> left = loop(0);
    const std::vector<float> right = loop(1);
    const auto buffers = static_cast<std::size_t>(kTrackSeconds * kRate / kFrames);
    const std::size_t loopBuffers = left.size() / kFrames;
    double cpu = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        for (std::size_t b = 0; b < buffers; ++b) {
            const std::size_t at = (b % loopBuffers) * kFrames;
            player.analyzeTapBuffer(left.data() + at, right.data() + at, kFrames, kRate);
        }
        cpu += threadSeconds() - start;
    }
    state.counters["realtime_percent"] =
        100.0 * cpu / static_cast<double>(state.iterations()) / kTrackSeconds;
}
BENCHMARK(BM_MusicAnalysisTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
