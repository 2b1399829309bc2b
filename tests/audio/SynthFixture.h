/*
 * Gives audio tests a synthesizer they can render by hand, without a sound card or real waiting.
 * Tests trigger sounds on it, then pull voices or the ambient layer into plain float vectors and
 * measure them with peak and rms. Rendering does not move the queue's clock: timed main-thread
 * work runs when a test advances the queue.
 */
#pragma once

#include "AudioTestSupport.h"
#include "shared/audio/AudioOutputOffline.h"
#include "shared/audio/LakeAudioSynth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// A synthesizer on the offline device and a virtual-time main queue, with its cache in the test's home.
struct SynthFixture : ::testing::Test {
    // The synthesizer works on this queue and backend, so both are declared before it and outlive
    // it.
    ManualMainQueue queue;
    AudioOutputOfflineBackend backend;
    std::unique_ptr<LakeAudioSynth> synth;

    void SetUp() override {
        synth = std::make_unique<LakeAudioSynth>(queue, backend, LakeAudioSynth::Options{});
    }
    // Destroys the synthesizer while the queue, the backend and a derived fixture's fields still
    // exist.
    void TearDown() override { synth.reset(); }

    // Queues one voice as a trigger does.
    bool queueVoice(SynthVoiceKind kind, double freq, double decay, double amp, double pan) {
        // queueVoiceLocked expects its caller to hold the shared lock; the guard keeps it until
        // the result is returned.
        std::lock_guard guard(synth->sharedLockForTesting());
        return synth->queueVoiceLocked(kind, freq, decay, amp, pan);
    }

    struct Block {
        std::vector<float> left, right;
        bool silent = false;
    };
    Block renderVoices(int frames) {
        Block b{std::vector<float>(static_cast<size_t>(frames)),
                std::vector<float>(static_cast<size_t>(frames))};
        synth->renderVoices(b.silent, frames, b.left.data(), b.right.data());
        return b;
    }
    Block renderAmbient(int frames) {
        Block b{std::vector<float>(static_cast<size_t>(frames)),
                std::vector<float>(static_cast<size_t>(frames))};
        synth->renderAmbient(b.silent, frames, b.left.data(), b.right.data());
        return b;
    }
    // Renders `seconds` in 512-frame blocks with `render` and returns both channels joined.
    template <typename Render> Block renderFor(double seconds, int rate, Render render) {
        // The joined block's silent flag stays false; callers that need the flag render single
        // blocks. The rate just converts seconds to frames and doesn't change the synthesizer's
        // own.
        Block all;
        const int total = static_cast<int>(seconds * rate);
        for (int done = 0; done < total; done += 512) {
            // The last block takes what is left: 0.5 s at 48000 is 24000 frames, so 46 full blocks
            // and one of 448.
            const Block b = render(std::min(512, total - done));
            all.left.insert(all.left.end(), b.left.begin(), b.left.end());
            all.right.insert(all.right.end(), b.right.begin(), b.right.end());
        }
        return all;
    }
    Block renderVoicesFor(double seconds, int rate = 48000) {
        return renderFor(seconds, rate, [this](int n) { return renderVoices(n); });
    }
    Block renderAmbientFor(double seconds, int rate = 48000) {
        return renderFor(seconds, rate, [this](int n) { return renderAmbient(n); });
    }
    void setMixer(const AudioMixerConfig& m, bool masterOn = true) { synth->update(m, masterOn, false); }
};

inline float peak(const std::vector<float>& v) {
    float m = 0;
    for (float x : v) {
        m = std::max(m, std::abs(x));
    }
    return m;
}

// Measures the half-open range from `from` to `to`, with `to` cut to the vector's size. An empty
// range gives 0 instead of dividing by zero.
inline double rms(const std::vector<float>& v, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    to = std::min(to, v.size());
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        sum += static_cast<double>(v[i]) * v[i];
    }
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}
