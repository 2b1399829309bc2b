#include "SynthFixture.h"

namespace {

using Triggers = SynthFixture;

TEST(NoteNames, TheTableHasFiftySevenNames) {
    const auto& table = LakeAudioSynth::noteFrequencies();
    EXPECT_EQ(table.size(), 57u);
    struct Case {
        const char* name;
        std::optional<double> hz;
    };
    const Case cases[] = {
        {"C2", 65.41},        {"C4", 261.63},       {"A4", 440.0},         {"B6", 1975.53},
        {"E6", 1318.51},      {" Bb3 ", 233.08},    {"Db6", 1108.73},      {"\nEb4\t", 311.13},
        {"F6", std::nullopt}, {"G6", std::nullopt}, {"A#6", std::nullopt}, {"G#7", std::nullopt},
        {"c4", std::nullopt}, {"  ", std::nullopt}, {"B1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LakeAudioSynth::frequency(std::string_view(c.name)), c.hz);
    }
    EXPECT_EQ(LakeAudioSynth::frequency(std::nullopt), std::nullopt);
}

TEST_F(Triggers, AMidiChordPlaysItsFourHighestNotes) {
    synth->playMidiChord({{60, 100}, {72, 100}, {64, 100}, {79, 100}, {67, 100}, {48, 100}}, 0, 1);
    EXPECT_EQ(synth->publishedState().pendingVoiceCount, 4);
    renderVoices(64);
    const double pitches[] = {79, 72, 67, 64};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(synth->voiceSlot(i).freq, 440 * std::pow(2.0, (pitches[i] - 69) / 12), 1e-9);
        EXPECT_EQ(synth->voiceSlot(i).kind, 0);
    }
    EXPECT_NEAR(synth->voiceSlot(0).amp, 100 / 127.0 * 0.17, 1e-12);
    EXPECT_NEAR(synth->voiceSlot(1).amp, 100 / 127.0 * 0.105, 1e-12);
}

TEST_F(Triggers, LowChordsAreBassAtTheCentreAndSilentVelocityIsFloored) {
    synth->playMidiChord({{40, 0}, {54, 127}}, 0.7, 1);
    renderVoices(64);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(synth->voiceSlot(i).kind, 1);
        EXPECT_FLOAT_EQ(synth->voiceSlot(i).panL, synth->voiceSlot(i).panR);
    }
    EXPECT_NEAR(synth->voiceSlot(1).amp, 0.25 * 0.14, 1e-12); // note 40 at velocity 0
}

TEST_F(Triggers, WaterDropsScaleWithDragAndFloorTheVolume) {
    AudioMixerConfig m;
    m.rainSoundEnabled = false;
    m.waterVolume = 0;
    setMixer(m);
    synth->playWaterDrop(true, false, 0.5, 0.5);
    synth->playWaterDrop(false, false, 1.0, 1.0);
    renderVoices(64);
    EXPECT_NEAR(synth->voiceSlot(0).amp, 0.075 * 0.04, 1e-12);
    EXPECT_NEAR(synth->voiceSlot(1).amp, 0.165 * 0.04, 1e-12);
    EXPECT_EQ(synth->voiceSlot(1).kind, 2);
    EXPECT_GE(synth->voiceSlot(1).freq, 185);
    EXPECT_LE(synth->voiceSlot(1).freq, 207);
    // Water off: nothing queued.
    m.waterEnabled = false;
    setMixer(m);
    synth->playWaterDrop(false, false, 0.5, 0.5);
    EXPECT_EQ(synth->publishedState().pendingVoiceCount, 0);
}

TEST_F(Triggers, AForcedMoonChimeQueuesSevenNotesOverTime) {
    AudioMixerConfig m;
    m.rainSoundEnabled = false;
    m.celestialEnabled = false;
    setMixer(m, false); // master off: queued all the same, but inaudible
    synth->playCelestialChime(true);
    EXPECT_EQ(synth->publishedState().pendingVoiceCount, 1);
    queue.advance(0.2);
    EXPECT_EQ(synth->publishedState().pendingVoiceCount, 3);
    queue.advance(0.25);
    EXPECT_EQ(synth->publishedState().pendingVoiceCount, 7);
    // Not forced with the channel off: nothing.
    synth->playCelestialChime(false);
    queue.advance(1);
    EXPECT_EQ(synth->publishedState().pendingVoiceCount, 7);
}

TEST_F(Triggers, MelodyStepsNeedANoteOrABass) {
    LakeAudioSynth::MelodyStepRequest step;
    step.harmony = {"E4", "G4"};
    step.grace = "D4";
    synth->playMelodyStep(step);
    EXPECT_EQ(synth->publishedState().pendingVoiceCount, 0);

    step.note = "F#4";
    step.bass = "D2";
    step.arpSpread = 0;
    synth->playMelodyStep(step);
    EXPECT_EQ(synth->publishedState().pendingVoiceCount, 5); // grace, bass, note and two harmony notes

    step.arpSpread = 0.045; // the harmony follows as an arpeggio
    synth->playMelodyStep(step);
    EXPECT_EQ(synth->publishedState().pendingVoiceCount, 8);
    queue.advance(0.05);
    EXPECT_EQ(synth->publishedState().pendingVoiceCount, 9);
    queue.advance(0.05);
    EXPECT_EQ(synth->publishedState().pendingVoiceCount, 10);
}

TEST_F(Triggers, LoopDropletsCleanTheirInputs) {
    synth->playLoopDroplet(std::nan(""), std::nan(""), std::nan(""), std::nan(""));
    renderVoices(64);
    // Water drop first, then the melody chime at 329.63 Hz.
    EXPECT_EQ(synth->voiceSlot(0).kind, 2);
    EXPECT_NEAR(synth->voiceSlot(1).freq, 329.63, 1e-9);
    EXPECT_NEAR(synth->voiceSlot(1).amp, 0.155 * 0.82, 1e-12);
    EXPECT_FLOAT_EQ(synth->voiceSlot(1).panL, synth->voiceSlot(1).panR);
}

TEST_F(Triggers, MixerUpdatesClampTheirValues) {
    struct Case {
        double rainTone;
        double toneFactor;
        double cutoff;
    };
    for (const Case& c : {Case{0.1, 0.45, 0.0716}, Case{2.0, 2.2, 0.2256}, Case{1.0, 1.45, 0.1596}}) {
        AudioMixerConfig m;
        m.rainTone = c.rainTone;
        m.rainSoundMode = 3;
        m.rainVolume = -1;
        setMixer(m);
        const auto s = synth->publishedState();
        EXPECT_NEAR(s.rainToneFactor, c.toneFactor, 1e-12);
        EXPECT_NEAR(s.rainCutoffAlpha, c.cutoff, 1e-12);
        EXPECT_EQ(s.rainSoundModeIndex, 2);
        EXPECT_EQ(s.rainTarget, 0);
    }
    // The master gain is held within the range the sound plays of the master volume.
    AudioMixerConfig m;
    m.masterVolume = -1;
    setMixer(m);
    EXPECT_EQ(synth->publishedState().masterGainTarget, kMasterVolumeSoundRange.minimum);
    m.masterVolume = 3;
    m.rainVolume = 2;
    setMixer(m);
    EXPECT_EQ(synth->publishedState().masterGainTarget, kMasterVolumeSoundRange.maximum);
    EXPECT_EQ(synth->publishedState().rainTarget, 1.6);
    setMixer(m, false);
    EXPECT_EQ(synth->publishedState().masterGainTarget, 0);
    EXPECT_EQ(synth->publishedState().rainTarget, 0);
}

} // namespace
