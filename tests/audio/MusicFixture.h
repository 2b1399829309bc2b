#pragma once

#include "AudioTestSupport.h"
#include "SynthFixture.h"
#include "shared/audio/AudioOutputOffline.h"
#include "shared/audio/LakeAudioSynth.h"
#include "shared/audio/MusicPlayerEngine.h"
#include "tests/support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

// A music player on the synthesizer of the offline device, with virtual time for its timers and its
// clock. Audio is pulled by the test, which stands for the render thread.
struct MusicFixture : ::testing::Test {
    ManualMainQueue queue;
    AudioOutputOfflineBackend backend;
    std::unique_ptr<LakeAudioSynth> synth;
    std::unique_ptr<MusicPlayerEngine> player;
    std::vector<std::string> errors;
    int finished = 0;

    MusicPlayerEngine::Options options() {
        MusicPlayerEngine::Options o;
        o.uptime = [this] { return queue.now(); };
        o.language = [] { return AppLanguage::en; };
        return o;
    }
    void SetUp() override {
        synth = std::make_unique<LakeAudioSynth>(queue, backend, LakeAudioSynth::Options{});
        makePlayer(options());
    }
    void makePlayer(MusicPlayerEngine::Options o) {
        player.reset();
        player = std::make_unique<MusicPlayerEngine>(*synth, queue, std::move(o));
        player->onTrackFinished = [this] { ++finished; };
        player->onPlaybackError = [this](const std::string& text) { errors.push_back(text); };
    }
    void TearDown() override {
        player.reset();
        synth.reset();
    }

    // Runs the main queue until the player's workers have answered and its decoder has caught up.
    void settle() {
        ASSERT_TRUE(waitFor([this] {
            queue.advance(0);
            return player->workersIdleForTesting();
        }));
        // What the workers handed over may post once more (the end of a track does).
        queue.advance(0);
        queue.advance(0);
    }

    // Plays `seconds` of output in 512-frame blocks, moving virtual time along with it; returns the
    // left channel.
    std::vector<float> run(double seconds) {
        std::vector<float> left;
        const int rate = static_cast<int>(backend.openRate);
        const int total = static_cast<int>(seconds * rate);
        for (int done = 0; done < total; done += 512) {
            settle();
            const int n = std::min(512, total - done);
            if (auto* stream = backend.current()) {
                const std::vector<float> block = stream->pull(n);
                for (int i = 0; i < n; ++i) {
                    left.push_back(block[static_cast<std::size_t>(2 * i)]);
                }
            } else {
                left.insert(left.end(), static_cast<std::size_t>(n), 0.0f);
            }
            queue.advance(static_cast<double>(n) / rate);
        }
        settle();
        return left;
    }

    static MusicTrackItem track(const std::filesystem::path& file, MusicTrackKind kind,
                                std::string id = "user:a") {
        MusicTrackItem t;
        t.id = std::move(id);
        t.title = file.filename().string();
        t.kind = kind;
        t.filePath = file.string();
        return t;
    }

    // A float WAV of a sine tone.
    static std::filesystem::path toneWav(const std::string& name, double seconds, double hz, int rate = 44100,
                                         float level = 0.5f) {
        std::vector<float> samples(static_cast<std::size_t>(seconds * rate));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] = level * static_cast<float>(
                                     std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
        }
        const auto path = test_support::scratch(name);
        test_support::spit(path, floatWav(samples, 1, rate));
        return path;
    }
};

// The dominant frequency of `v` by counting upward zero crossings.
inline double zeroCrossingHz(const std::vector<float>& v, std::size_t from, std::size_t to, double rate) {
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if (v[i - 1] < 0 && v[i] >= 0) {
            ++crossings;
        }
    }
    return crossings * rate / static_cast<double>(to - from);
}
