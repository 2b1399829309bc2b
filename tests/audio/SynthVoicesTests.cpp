#include "SynthFixture.h"

#include <numbers>

namespace {

using Voices = SynthFixture;

TEST_F(Voices, PanGainsAreEqualPowerAndCutAtNinetyPercent) {
    struct Case {
        double pan;
        double angle; // radians
    };
    const Case cases[] = {{-1.0, 0.025 * std::numbers::pi},
                          {0.0, std::numbers::pi / 4},
                          {0.5, 1.5 * std::numbers::pi / 4},
                          {2.0, 1.9 * std::numbers::pi / 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pan);
        synth = std::make_unique<LakeAudioSynth>(queue, backend, LakeAudioSynth::Options{});
        ASSERT_TRUE(queueVoice(SynthVoiceKind::bass, 220, 1.0, 0.2, c.pan));
        const auto block = renderVoices(1024);
        const SynthVoice& v = synth->voiceSlot(0);
        EXPECT_NEAR(v.panL, std::cos(c.angle), 1e-6);
        EXPECT_NEAR(v.panR, std::sin(c.angle), 1e-6);
        // Before the first comb echo (1549 frames) the output is the dry voice: its channels keep the ratio.
        const double l = rms(block.left, 200, 1024);
        const double r = rms(block.right, 200, 1024);
        EXPECT_NEAR(l / (l + r), std::cos(c.angle) / (std::cos(c.angle) + std::sin(c.angle)), 1e-3);
    }
}

TEST_F(Voices, DropSweepsUpByTheFactorThenHolds) {
    ASSERT_TRUE(queueVoice(SynthVoiceKind::drop, 300, 0.2, 0.2, 0));
    renderVoicesFor(0.1);
    const double during = synth->voiceSlot(0).instFreq;
    EXPECT_GT(during, 300 * std::pow(1.62, 0.09 / 0.16));
    EXPECT_LT(during, 300 * std::pow(1.62, 0.11 / 0.16));
    renderVoicesFor(0.1);
    EXPECT_NEAR(synth->voiceSlot(0).instFreq, 486.0, 0.5);
    EXPECT_TRUE(synth->voiceSlot(0).active);
    renderVoicesFor(0.05);
    EXPECT_FALSE(synth->voiceSlot(0).active); // ends at 0.24 s
    EXPECT_EQ(synth->activeVoiceCount(), 0);
}

TEST_F(Voices, FortyRequestsFillThePoolAndStealSlotZero) {
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(queueVoice(SynthVoiceKind::chime, 100 + i, 2.0, 0.1, 0));
    }
    renderVoices(64);
    EXPECT_EQ(synth->activeVoiceCount(), 36);
    EXPECT_DOUBLE_EQ(synth->voiceSlot(0).freq, 139); // only the 40th sounds in slot 0
    for (int i = 1; i < 36; ++i) {
        EXPECT_DOUBLE_EQ(synth->voiceSlot(i).freq, 100 + i);
    }
}

TEST_F(Voices, StealingPicksTheQuietestAndFadesItsLastValue) {
    for (int i = 0; i < 36; ++i) {
        ASSERT_TRUE(queueVoice(SynthVoiceKind::bass, 200 + i, 3.0, i == 7 ? 0.01 : 0.3, 0));
    }
    renderVoicesFor(0.2);
    ASSERT_TRUE(queueVoice(SynthVoiceKind::chime, 999, 2.0, 0.2, 0));
    const auto block = renderVoices(256);
    EXPECT_DOUBLE_EQ(synth->voiceSlot(7).freq, 999);
    // No click: the first frames after the steal stay close to the frames before it.
    EXPECT_LT(std::abs(block.left[1] - block.left[0]), 0.05f);
}

TEST_F(Voices, TheSixtyFifthRequestIsDropped) {
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(queueVoice(SynthVoiceKind::chime, 100 + i, 2.0, 0.1, 0));
    }
    EXPECT_FALSE(queueVoice(SynthVoiceKind::chime, 3000, 2.0, 0.1, 0));
    EXPECT_EQ(synth->publishedState().pendingVoiceCount, 64);
    renderVoices(64);
    EXPECT_EQ(synth->publishedState().pendingVoiceCount, 0);
    bool sixtyFourthSounds = false;
    for (int i = 0; i < 36; ++i) {
        EXPECT_NE(synth->voiceSlot(i).freq, 3000);
        sixtyFourthSounds = sixtyFourthSounds || synth->voiceSlot(i).freq == 163;
    }
    EXPECT_TRUE(sixtyFourthSounds);
    // Too quiet to queue at all.
    EXPECT_FALSE(queueVoice(SynthVoiceKind::chime, 440, 2.0, 0.0005, 0));
}

TEST_F(Voices, ReverbLinesAreSizedForTheRate) {
    struct Case {
        double rate;
        std::array<int, 4> combL, combR;
        std::array<int, 2> apL, apR;
    };
    const Case cases[] = {
        {48000, {1697, 1762, 1624, 1549}, {1722, 1787, 1649, 1574}, {245, 605}, {270, 630}},
        {44100, {1559, 1619, 1492, 1423}, {1582, 1642, 1515, 1446}, {225, 556}, {248, 579}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        synth->configureReverb(c.rate);
        const auto& r = synth->reverbState();
        EXPECT_EQ(r.combLenL, c.combL);
        EXPECT_EQ(r.combLenR, c.combR);
        EXPECT_EQ(r.apLenL, c.apL);
        EXPECT_EQ(r.apLenR, c.apR);
        // Packed back to back: left combs, right combs, left all-passes, right all-passes.
        int offset = 0;
        for (int i = 0; i < 4; ++i, offset += r.combLenL[i - 1]) {
            EXPECT_EQ(r.combOffL[i], offset);
        }
        for (int i = 0; i < 4; ++i, offset += r.combLenR[i - 1]) {
            EXPECT_EQ(r.combOffR[i], offset);
        }
        EXPECT_EQ(r.apOffL[0], offset);
    }
    // At 192 kHz every line still fits the buffer.
    synth->configureReverb(192000);
    const auto& r = synth->reverbState();
    EXPECT_LE(r.apOffR[1] + r.apLenR[1], LakeAudioSynth::reverbBufferFloats - 16);
    EXPECT_EQ(r.apLenR[1], 2520);
}

TEST_F(Voices, ARateChangeOfOneHertzKeepsTheReverb) {
    synth->setSampleRateForTesting(44100);
    ASSERT_TRUE(queueVoice(SynthVoiceKind::chime, 440, 1.0, 0.3, 0));
    renderVoicesFor(0.2, 44100);
    const int idx = synth->reverbState().combIdxL[0];
    EXPECT_GT(idx, 0);
    synth->configureReverb(44100.9);
    EXPECT_EQ(synth->reverbState().combIdxL[0], idx);
    EXPECT_DOUBLE_EQ(synth->reverbState().reverbConfiguredSampleRate, 44100);
}

TEST_F(Voices, LoudMixesStayWithinOne) {
    for (int i = 0; i < 36; ++i) {
        ASSERT_TRUE(
            queueVoice(static_cast<SynthVoiceKind>(i % 3), 60 + 37 * i, 3.0, 1.0, (i % 5) * 0.4 - 0.8));
    }
    AudioMixerConfig loud;
    loud.masterVolume = 1.5;
    loud.rainSoundEnabled = false;
    setMixer(loud);
    const auto out = renderVoicesFor(1.0);
    EXPECT_LE(peak(out.left), 1.0f);
    EXPECT_LE(peak(out.right), 1.0f);
    EXPECT_GT(peak(out.left), 0.9f);
}

TEST_F(Voices, AnEmptyPoolIsSilentAndTheGainGlidesPerBlock) {
    const auto block = renderVoices(480);
    EXPECT_TRUE(block.silent);
    EXPECT_EQ(peak(block.left), 0.0f);
    // k = 14 / 48000 per frame, applied as min(k n, 1) once for the block.
    EXPECT_NEAR(synth->currentMasterGain(), 480 * 14.0 / 48000, 1e-12);
}

TEST_F(Voices, MasterOffFreezesVoicesAndClearsTheReverb) {
    ASSERT_TRUE(queueVoice(SynthVoiceKind::chime, 440, 2.0, 0.3, 0));
    renderVoicesFor(0.5);
    const double age = synth->voiceSlot(0).age;
    AudioMixerConfig m;
    m.rainSoundEnabled = false;
    setMixer(m, false);
    renderVoicesFor(1.0); // glide down
    const auto quiet = renderVoicesFor(0.1);
    EXPECT_EQ(peak(quiet.left), 0.0f);
    const double frozen = synth->voiceSlot(0).age;
    renderVoicesFor(0.5);
    EXPECT_EQ(synth->voiceSlot(0).age, frozen);
    EXPECT_GT(frozen, age);
    EXPECT_TRUE(synth->voiceSlot(0).active);
    EXPECT_EQ(synth->reverbState().reverbTailFramesRemaining, 0);
}

TEST_F(Voices, TheReverbTailRunsAfterTheLastVoiceThenClears) {
    ASSERT_TRUE(queueVoice(SynthVoiceKind::drop, 300, 0.2, 0.3, 0));
    renderVoicesFor(0.3);
    EXPECT_EQ(synth->activeVoiceCount(), 0);
    EXPECT_GT(synth->reverbState().reverbTailFramesRemaining, 0);
    EXPECT_TRUE(synth->publishedState().hasActiveSynthVoicesLocked);
    const auto tail = renderVoicesFor(0.5);
    EXPECT_GT(peak(tail.left), 1e-4f); // the room still rings
    renderVoicesFor(2.0);
    EXPECT_EQ(synth->reverbState().reverbTailFramesRemaining, 0);
    EXPECT_FALSE(synth->publishedState().hasActiveSynthVoicesLocked);
    EXPECT_TRUE(renderVoices(512).silent);
}

} // namespace
