#include "MusicFixture.h"

// Reaches the analysis state the tap thread and the step players share.
struct MusicPlayerEngineTestAccess {
    static void setSuppressed(MusicPlayerEngine& p, bool on) {
        std::lock_guard guard(p.energyLock);
        p.suppressAudioTapOnsetsForMidi = on;
    }
    static void setGain(MusicPlayerEngine& p, float g) {
        std::lock_guard guard(p.energyLock);
        p.cachedTapGainCompensation = g;
    }
    static std::int64_t onsetCounter(MusicPlayerEngine& p) {
        std::lock_guard guard(p.energyLock);
        return p.audioOnsetStepCounter;
    }
    static int onsetBand(MusicPlayerEngine& p) {
        std::lock_guard guard(p.energyLock);
        return p.latestOnsetBand;
    }
    static std::array<float, 8> bands(MusicPlayerEngine& p) {
        std::lock_guard guard(p.energyLock);
        return p.latestBands;
    }
    static float energy(MusicPlayerEngine& p) {
        std::lock_guard guard(p.energyLock);
        return p.latestRmsEnergy;
    }
    static void writeOnset(MusicPlayerEngine& p, int band, float strength, bool fromSteps, double uptime) {
        std::lock_guard guard(p.energyLock);
        ++p.onsetSequence;
        p.latestOnsetBand = band;
        p.latestOnsetStrength = strength;
        p.latestOnsetNx = 0.3f;
        p.latestOnsetNy = 0.2f;
        p.latestOnsetFreqHz = 523.25;
        p.latestOnsetTimestampUptime = uptime;
        p.latestOnsetIsMidi = fromSteps;
    }
};

namespace {

using Access = MusicPlayerEngineTestAccess;
using Analysis = MusicFixture;

std::vector<float> sine(int frames, double hz, double rate, float level) {
    std::vector<float> v(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        v[static_cast<std::size_t>(i)] =
            level * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / rate));
    }
    return v;
}

TEST(TapWindows, LengthsAndHopsFollowTheRateAndTheBuffer) {
    struct Case {
        int frames;
        double rate;
        int length;
        std::vector<int> starts;
    };
    const Case cases[] = {
        {1024, 48000, 256, {0, 256, 512, 768}},
        {1024, 44100, 235, {0, 235, 470, 705, 789}},
        {100, 48000, 100, {0}},
        {1024, 16000, 128, {0, 128, 256, 384, 512, 640, 768, 896}},
        {1024, 0, 256, {0, 256, 512, 768}}, // no rate: 48 kHz
        {1024, 384000, 1024, {0}},
    };
    for (const Case& c : cases) {
        const auto w = MusicPlayerEngine::tapWindows(c.frames, c.rate);
        EXPECT_EQ(w.length, c.length) << c.frames << " @ " << c.rate;
        EXPECT_EQ(std::vector<int>(w.starts.begin(), w.starts.begin() + w.count), c.starts)
            << c.frames << " @ " << c.rate;
    }
    // Long buffers: the hop doubles, then grows so that about 33 windows cover the buffer.
    const auto doubled = MusicPlayerEngine::tapWindows(10000, 48000);
    EXPECT_EQ(doubled.starts[1], 512);
    EXPECT_EQ(doubled.starts[doubled.count - 1], 10000 - 256);
    const auto grown = MusicPlayerEngine::tapWindows(20000, 48000);
    EXPECT_EQ(grown.starts[1], (20000 - 256) / 32);
    EXPECT_LE(grown.count, 34);
}

TEST_F(Analysis, BandsFollowTheToneAndTheRate) {
    const auto tone = sine(1024, 1050, 48000, 0.5f);
    for (int i = 0; i < 6; ++i) {
        player->analyzeTapBuffer(tone.data(), nullptr, 1024, 48000);
    }
    auto bands = Access::bands(*player);
    EXPECT_EQ(std::max_element(bands.begin(), bands.end()) - bands.begin(), 4);
    EXPECT_GT(bands[4], 0.5f);
    EXPECT_GT(Access::energy(*player), 0.9f); // 5.2 x rms 0.35, capped at 1

    // Silence lets levels fall by 0.76 and the energy by 0.32 per buffer.
    const std::vector<float> silence(1024, 0.0f);
    const float before = Access::bands(*player)[4];
    const float energyBefore = Access::energy(*player);
    player->analyzeTapBuffer(silence.data(), nullptr, 1024, 48000);
    EXPECT_NEAR(Access::bands(*player)[4], before * 0.76f, 1e-5);
    EXPECT_NEAR(Access::energy(*player), energyBefore * 0.32f, 1e-5);

    // 16 kHz: 8400 Hz is above 0.47 x the rate, so band 7 is never measured.
    const auto noise = sine(1024, 7000, 16000, 0.9f);
    for (int i = 0; i < 4; ++i) {
        player->analyzeTapBuffer(noise.data(), nullptr, 1024, 16000);
    }
    EXPECT_EQ(Access::bands(*player)[7], 0.0f);
}

TEST_F(Analysis, ASilentRightChannelLeavesTheLeftWholeAndLoudSamplesClip) {
    const auto tone = sine(1024, 260, 48000, 0.05f);
    const std::vector<float> silence(1024, 0.0f);
    auto mono = std::make_unique<MusicPlayerEngine>(*synth, queue, options());
    mono->analyzeTapBuffer(tone.data(), nullptr, 1024, 48000);
    player->analyzeTapBuffer(tone.data(), silence.data(), 1024, 48000);
    EXPECT_FLOAT_EQ(Access::energy(*player), Access::energy(*mono));
    EXPECT_EQ(Access::bands(*player), Access::bands(*mono));

    // A gain of 10000 with full-scale samples clips at 2: the level is capped at 1, not beyond.
    Access::setGain(*player, 10000);
    for (int i = 0; i < 4; ++i) {
        player->analyzeTapBuffer(tone.data(), nullptr, 1024, 48000);
    }
    EXPECT_LE(Access::energy(*player), 1.0f);
    EXPECT_GT(Access::energy(*player), 0.9f);
}

// Feeds silence, then one bass burst, at the virtual time of the queue.
void kick(MusicPlayerEngine& p, ManualMainQueue& queue, double at) {
    static const auto burst = sine(1024, 60, 48000, 0.9f);
    static const std::vector<float> silence(1024, 0.0f);
    queue.advance(at - queue.now());
    for (int i = 0; i < 8; ++i) {
        p.analyzeTapBuffer(silence.data(), nullptr, 1024, 48000);
    }
    p.analyzeTapBuffer(burst.data(), nullptr, 1024, 48000);
}

TEST_F(Analysis, KicksCloserThanEighteenHundredthsMakeOneOnset) {
    kick(*player, queue, 1.0);
    EXPECT_EQ(Access::onsetCounter(*player), 1);
    kick(*player, queue, 1.1);
    EXPECT_EQ(Access::onsetCounter(*player), 1);
    kick(*player, queue, 1.28);
    EXPECT_EQ(Access::onsetCounter(*player), 2);
    const auto s = player->stateForTesting();
    EXPECT_EQ(s.onsetSequence, 2u);

    // While the step players supply the onsets the analysis still measures but writes none.
    Access::setSuppressed(*player, true);
    kick(*player, queue, 2.0);
    EXPECT_EQ(Access::onsetCounter(*player), 2);
    EXPECT_EQ(player->stateForTesting().onsetSequence, 2u);
    EXPECT_GT(Access::bands(*player)[0], 0.1f);
}

TEST_F(Analysis, EachConsumerGetsAnOnsetOnceWhileItIsFresh) {
    queue.advance(5);
    Access::writeOnset(*player, 7, 0.9f, true, queue.now());
    queue.advance(0.01);
    const auto a = player->spectrumSample(0);
    const auto b = player->spectrumSample(1);
    const auto again = player->spectrumSample(0);
    EXPECT_TRUE(a.kick);
    EXPECT_TRUE(b.kick);
    EXPECT_FALSE(again.kick);
    EXPECT_FLOAT_EQ(a.onsetNx, 0.3f);
    EXPECT_DOUBLE_EQ(a.onsetFreqHz, 523.25);
    // An onset of a step player lifts its band and the energy.
    EXPECT_GE(a.high[3], 0.9f);
    EXPECT_GE(a.energy, 0.558f - 1e-6f);
    EXPECT_DOUBLE_EQ(again.onsetFreqHz, 246.94);
    EXPECT_FLOAT_EQ(again.onsetStrength, 0);

    queue.advance(0.1);
    EXPECT_FALSE(player->spectrumSample(2).kick); // too late: skipped for good
    queue.advance(0.0);
    EXPECT_FALSE(player->spectrumSample(2).kick);

    // An onset the analysis found leaves bands and energy as measured.
    Access::writeOnset(*player, 7, 0.9f, false, queue.now());
    const auto tap = player->spectrumSample(0);
    EXPECT_TRUE(tap.kick);
    EXPECT_EQ(tap.high[3], 0.0f);
    EXPECT_EQ(tap.energy, 0.0f);
}

TEST_F(Analysis, ThePlayingFileReachesTheAnalysisThroughTheTap) {
    // Half a second of silence, then bass bursts every 0.5 s.
    const int rate = 44100;
    std::vector<float> samples(static_cast<std::size_t>(rate * 3), 0.0f);
    for (double t = 0.5; t < 3; t += 0.5) {
        for (int i = 0; i < rate / 10; ++i) {
            samples[static_cast<std::size_t>(t * rate) + static_cast<std::size_t>(i)] =
                0.8f * static_cast<float>(std::sin(2 * std::numbers::pi * 60 * i / rate));
        }
    }
    const auto file = test_support::scratch("kicks.wav");
    test_support::spit(file, floatWav(samples, 1, rate));
    player->applyMasterState(true, 1.0, 1.0, 1.0);
    player->play(track(file, MusicTrackKind::audioFile), 0);
    settle();
    ASSERT_TRUE(player->stateForTesting().tapInstalled);
    for (int i = 0; i < 20; ++i) {
        run(0.1);
        player->drainTapForTesting();
    }
    const auto s = player->stateForTesting();
    EXPECT_GE(s.onsetSequence, 3u);
    EXPECT_NEAR(s.tapTrackedPositionSeconds, 2.0, 0.05);
    player->stop(true);
    EXPECT_FALSE(player->stateForTesting().tapInstalled);
    EXPECT_EQ(Access::energy(*player), 0.0f);
}

TEST_F(Analysis, ARiseInTheHighBandsIsAFluxOnsetOfItsBand) {
    static const std::vector<float> silence(1024, 0.0f);
    const auto bell = sine(1024, 2100, 48000, 0.5f);
    queue.advance(3);
    for (int i = 0; i < 8; ++i) {
        player->analyzeTapBuffer(silence.data(), nullptr, 1024, 48000);
    }
    player->analyzeTapBuffer(bell.data(), nullptr, 1024, 48000);
    ASSERT_EQ(Access::onsetCounter(*player), 1);
    EXPECT_EQ(Access::onsetBand(*player), 5);
    // The first onset (odd counter) takes the second pitch of band 5's pair.
    const auto sample = player->spectrumSample(0);
    EXPECT_TRUE(sample.kick);
    EXPECT_DOUBLE_EQ(sample.onsetFreqHz, 329.63);
    EXPECT_GE(sample.onsetStrength, 0.84f);
    EXPECT_LE(sample.onsetStrength, 1.02f);

    // A bass kick alone lands in bands 0 to 2.
    kick(*player, queue, 4.0);
    EXPECT_EQ(Access::onsetCounter(*player), 2);
    EXPECT_LE(Access::onsetBand(*player), 2);
}

} // namespace
