/*
 * Drives the synthesizer's ambient layer block by block and checks its silence report, rain loop,
 * rustle, shake and gain through state getters and the rendered samples. Hand-made loops go
 * straight into slot 0, so no recording is decoded for them. Time is counted in rendered frames at
 * 48000 per second, which lets the tests place checks within a fade or envelope. The voices are
 * not rendered here, so a queued voice stays queued.
 */
#include "SynthFixture.h"

#include <cstring>

namespace {

// A loop of `frames` frames whose left channel holds its own frame index (mod 32768) and whose right
// channel holds `rightValue`.
struct Loop {
    std::vector<std::uint8_t> bytes;
    // Builds a 16-byte header (frame count, then rate, 8 bytes each) followed by the whole left
    // channel and then the whole right one, at 2 bytes a sample. With 48000 frames the right
    // channel starts at s[48000] and the array takes 192016 bytes.
    Loop(std::int64_t frames, double rate, std::int16_t rightValue = 8000) {
        bytes.resize(16 + 4 * static_cast<std::size_t>(frames));
        std::memcpy(bytes.data(), &frames, 8);
        std::memcpy(bytes.data() + 8, &rate, 8);
        auto* s = reinterpret_cast<std::int16_t*>(bytes.data() + 16);
        for (std::int64_t i = 0; i < frames; ++i) {
            s[i] = static_cast<std::int16_t>(i % 32768);
            s[frames + i] = rightValue;
        }
    }
    std::shared_ptr<RainPCMBuffer> buffer() const { return RainPCMBuffer::make(bytes, 8); }
};

struct Ambient : SynthFixture {
    // The base SetUp must come first, because setMixer uses the synthesizer it creates. Rain is on
    // in a default config, so it is switched off here to let silence be reached.
    void SetUp() override {
        SynthFixture::SetUp();
        AudioMixerConfig m;
        m.rainSoundEnabled = false;
        setMixer(m);
    }
};

TEST_F(Ambient, SilenceIsReportedOnceEveryOneAndAHalfSeconds) {
    for (int block = 0; block < 140; ++block) { // 1.49 s
        EXPECT_TRUE(renderAmbient(512).silent);
    }
    // 140 blocks are 71680 frames, or 1.493 s, just short of the limit. The next block brings the
    // total to 72192 frames, or 1.504 s.
    EXPECT_FALSE(synth->publishedState().ambientAndVoicesIdle);
    renderAmbient(512);
    EXPECT_TRUE(synth->publishedState().ambientAndVoicesIdle);
    // One block lasts 0.0107 s, so the bound shows that the count started over with the report.
    EXPECT_LT(synth->currentIdleSilenceSeconds(), 0.011);
    // A queued voice is not silence.
    synth->playWaterDrop(false, true, 0.5, 0.5);
    renderAmbient(512);
    EXPECT_EQ(synth->currentIdleSilenceSeconds(), 0);
}

TEST_F(Ambient, ARainPreviewHoldsThenFadesOut) {
    AudioMixerConfig m;
    m.rainSoundEnabled = false;
    m.rainVolume = 0;
    setMixer(m);
    Loop loop(48000, 48000);
    synth->installRainBufferForTesting(0, loop.buffer());
    synth->previewRainSound();
    std::vector<double> level; // rain level at every 0.05 s
    // level[i] is read after (i + 1) * 0.05 s, so index 39 stands for 2.0 s and index 63 for 3.2
    // s.
    for (int i = 0; i < 80; ++i) {
        renderAmbient(2400);
        level.push_back(synth->currentRainLevel());
    }
    EXPECT_NEAR(level[39], 0.25, 0.002); // 2.0 s: at the floor level 0.25
    EXPECT_NEAR(level[52], 0.25, 0.003); // 2.65 s: the fade begins
    EXPECT_LT(level[63], 0.12);          // 3.2 s: faded, the glide trails it
    EXPECT_LT(level[79], 0.01);
    // From 2.65 s on the level may not rise again; 1e-12 allows for rounding.
    for (int i = 53; i < 80; ++i) {
        EXPECT_LE(level[i], level[i - 1] + 1e-12);
    }
}

TEST_F(Ambient, ALoopAtAnotherRateIsReadWithTheRateRatio) {
    AudioMixerConfig m; // rain on
    setMixer(m);
    Loop loop(96000, 44100);
    synth->installRainBufferForTesting(0, loop.buffer());
    renderAmbient(1000); // the rain fades in from its first frames
    const double cursor = synth->currentRainCursor();
    renderAmbient(1000);
    // 44100 / 48000 = 0.91875, so 1000 output frames move the cursor by 918.75 loop frames. The
    // loop is long enough that the cursor doesn't wrap between the two readings.
    EXPECT_NEAR(synth->currentRainCursor() - cursor, 1000 * 0.91875, 1e-6);
}

TEST_F(Ambient, ANewLoopStartsAtItsFirstFrameWithAShortFadeIn) {
    AudioMixerConfig m;
    setMixer(m);
    Loop first(48000, 48000, 8000);
    synth->installRainBufferForTesting(0, first.buffer());
    renderAmbientFor(1.0); // rain is up
    Loop second(48000, 48000, 16000);
    synth->installRainBufferForTesting(0, second.buffer());
    // 960 frames in one block cover the fade and the steady part after it. Both rates are 48000,
    // so a cursor that restarted at 0 must end at 960.
    const auto block = renderAmbient(960);
    EXPECT_NEAR(synth->currentRainCursor(), 960, 1e-9);
    // The right channel (a constant) rises over the first 6 ms (288 frames), then holds.
    EXPECT_LT(std::abs(block.right[0]), 0.02f);
    EXPECT_LT(block.right[100], block.right[287]);
    EXPECT_NEAR(block.right[500], block.right[900], 0.02f);
}

TEST_F(Ambient, ASecondRustleRestartsTheEnvelopeWithTheNewPan) {
    synth->triggerBranchRustle(true, 0.0, 1.0);
    const auto first = renderAmbientFor(0.5);
    // The tolerance of 0.011 s is about one 512-frame block.
    EXPECT_NEAR(synth->currentRustleAge(), 0.5, 0.011);
    EXPECT_GT(rms(first.left), 1.8 * rms(first.right)); // panned left
    synth->triggerBranchRustle(true, 1.0, 1.0);
    const auto second = renderAmbientFor(0.3);
    EXPECT_NEAR(synth->currentRustleAge(), 0.3, 0.011);
    EXPECT_GT(rms(second.right), 1.8 * rms(second.left));
    renderAmbientFor(1.2);
    // 1.5 s have been rendered since the second trigger; the age has to reach at least 1.35 s of
    // that.
    EXPECT_GE(synth->currentRustleAge(), 1.35);
}

TEST_F(Ambient, EveryBurstAtOnceStaysWithinOneAndEnds) {
    AudioMixerConfig m;
    m.masterVolume = 1.5;
    m.rainVolume = 1.6;
    m.petalVolume = 1.6;
    m.celestialVolume = 1.6;
    m.waterVolume = 1.5;
    setMixer(m);
    Loop loop(48000, 48000, 30000);
    synth->installRainBufferForTesting(0, loop.buffer());
    synth->playWindChime(true);
    synth->triggerBranchRustle(true, 0.5, 1.25);
    synth->triggerSnowShake(true, 0.5, 2);
    synth->addSkimEnergy(5);
    synth->previewRainSound();
    // The volumes are set high and the loop is near full scale (30000 of 32767), so the sum has to
    // be limited to stay within one.
    const auto out = renderAmbientFor(3.5);
    EXPECT_LE(peak(out.left), 1.0f);
    EXPECT_LE(peak(out.right), 1.0f);
    EXPECT_GE(synth->currentBreezeAge(), 3.2);
    EXPECT_GE(synth->currentSnowShakeAge(), 1.25);
}

TEST_F(Ambient, MasterOffGlidesTheLayerToSilence) {
    synth->triggerSnowShake(true, 0.5, 1);
    renderAmbientFor(0.1);
    AudioMixerConfig m;
    m.rainSoundEnabled = false;
    setMixer(m, false);
    renderAmbientFor(1.0);
    EXPECT_LT(synth->currentAmbientGain(), 0.00005);
    EXPECT_TRUE(renderAmbient(512).silent);
}

} // namespace
