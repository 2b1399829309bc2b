// One 512-frame block of the synthesizer at 44.1 kHz, measured on the bench's own thread against the
// block's real-time length (512 / 44100 s = 11.61 ms): realtime_percent is the thread's CPU time per
// block as a share of it.
#include "AudioBenchSupport.h"
#include "shared/audio/AudioOutputOffline.h"
#include "shared/audio/LakeAudioSynth.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kFrames = 512;
constexpr double kRate = 44100;
// kRate is a double, so this divides in floating point; between two ints the result would be 0.
constexpr double kBlockSeconds = kFrames / kRate;

using audiobench::InlineQueue;
using audiobench::threadSeconds;

// Builds ten seconds of stereo noise in memory: a 16-byte header (the frame count, then the rate,
// 8 bytes each in native byte order), followed by two 16-bit samples per frame. That makes 16 + 4
// * 441000 = 1764016 bytes.
std::vector<std::uint8_t> rainLoop() {
    const std::int64_t frames = 10 * 44100;
    const double rate = 44100;
    std::vector<std::uint8_t> bytes(16 + 4 * static_cast<std::size_t>(frames));
    std::memcpy(bytes.data(), &frames, 8);
    std::memcpy(bytes.data() + 8, &rate, 8);
    auto* s = reinterpret_cast<std::int16_t*>(bytes.data() + 16);
    // The fixed seed gives every run the same noise. It must not be zero, because the shifts and
    // xors below would then yield zero for ever.
    std::uint64_t x = 0x9E3779B97F4A7C15ULL;
    for (std::int64_t i = 0; i < 2 * frames; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // The remainder is 0 to 11999, so samples run from -6000 to 5999. The cast to int comes
        // before the subtraction, which would wrap round in unsigned arithmetic.
        s[i] = static_cast<std::int16_t>(static_cast<int>(x % 12000) - 6000);
    }
    return bytes;
}

// Each benchmark function builds its own, so no voices or bursts carry over from one call to the
// next. The queue and backend are declared before the synth because its initializer uses them.
struct Bench {
    InlineQueue queue;
    AudioOutputOfflineBackend backend;
    LakeAudioSynth synth{queue, backend, LakeAudioSynth::Options{}};
    std::vector<std::uint8_t> loop = rainLoop();
    // The parentheses give kFrames zeroed samples; braces would make a vector holding the single
    // value 512.
    std::vector<float> left = std::vector<float>(kFrames), right = std::vector<float>(kFrames);

    Bench() {
        backend.openRate = kRate;
        synth.setSampleRateForTesting(kRate);
        AudioMixerConfig m;
        synth.update(m, true, false);
    }
    // 36 voices of every kind that last for the whole run.
    void fillVoices() {
        std::lock_guard guard(synth.sharedLockForTesting());
        for (int i = 0; i < LakeAudioSynth::maxVoices; ++i) {
            // The kinds alternate between 0 and 1, and the last argument cycles through seven
            // values from -0.75 to 0.75.
            synth.queueVoiceLocked(static_cast<SynthVoiceKind>(i % 2), 80 + 53 * i, 100000, 0.02,
                                   (i % 7) * 0.25 - 0.75);
        }
    }
    void armEveryBurst() {
        synth.triggerBranchRustle(true, 0.3, 1);
        synth.triggerSnowShake(true, 0.7, 1);
        synth.playWindChime(true);
        synth.addSkimEnergy(1);
        synth.previewRainSound();
    }
    void installRain() { synth.installRainBufferForTesting(0, RainPCMBuffer::make(loop, 1024)); }
};

// Takes the CPU time summed over all iterations, one block each. An average of 116.1 us per block,
// for example, reports as 1 percent.
void report(benchmark::State& state, double cpuSeconds) {
    const double perBlock = cpuSeconds / static_cast<double>(state.iterations());
    state.counters["realtime_percent"] = perBlock / kBlockSeconds * 100;
    state.counters["block_us"] = perBlock * 1e6;
}

void BM_VoicesAndReverb(benchmark::State& state) {
    Bench b;
    b.fillVoices();
    bool silent = false;
    // One block is rendered untimed, so work done only on the first render stays out of the
    // figure.
    b.synth.renderVoices(silent, kFrames, b.left.data(), b.right.data());
    double cpu = 0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        b.synth.renderVoices(silent, kFrames, b.left.data(), b.right.data());
        cpu += threadSeconds() - t0;
        benchmark::DoNotOptimize(b.left.data());
    }
    // Had voices ended, later blocks would have carried less load and lowered the average, so the
    // run is marked as failed.
    if (b.synth.activeVoiceCount() != LakeAudioSynth::maxVoices) {
        state.SkipWithError("voices ended during the run");
    }
    report(state, cpu);
}
BENCHMARK(BM_VoicesAndReverb);

void BM_AmbientEveryBurst(benchmark::State& state) {
    Bench b;
    b.installRain();
    bool silent = false;
    double cpu = 0;
    int block = 0;
    for (auto _ : state) {
        if (block++ % 100 == 0) { // every burst is longer than 100 blocks: all of them always run
            // Arming comes before the clock is read, so its cost is not counted. It recurs every
            // 51200 frames, about 1.16 s of sound.
            b.armEveryBurst();
        }
        const double t0 = threadSeconds();
        b.synth.renderAmbient(silent, kFrames, b.left.data(), b.right.data());
        cpu += threadSeconds() - t0;
        benchmark::DoNotOptimize(b.left.data());
    }
    report(state, cpu);
}
BENCHMARK(BM_AmbientEveryBurst);

void BM_GraphVoicesAndEveryBurst(benchmark::State& state) {
    Bench b;
    b.installRain();
    b.fillVoices();
    AudioGraph& graph = *b.synth.musicEngineAndFormat()->graph;
    double cpu = 0;
    int block = 0;
    for (auto _ : state) {
        if (block++ % 100 == 0) {
            b.armEveryBurst();
        }
        const double t0 = threadSeconds();
        // Renders through the audio graph, where the two benchmarks above call the synth's render
        // methods directly.
        graph.renderPlanar(kFrames, b.left.data(), b.right.data());
        cpu += threadSeconds() - t0;
        benchmark::DoNotOptimize(b.left.data());
    }
    report(state, cpu);
}
BENCHMARK(BM_GraphVoicesAndEveryBurst);

} // namespace
