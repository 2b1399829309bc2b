#include "SoundDelegateSupport.h"

#include <gtest/gtest.h>

namespace {

using sound_test::SoundDelegate;

SceneSimulation::AudioEvent event(std::string type, double nx = 0.5, double ny = 0.3, double value = 0.6,
                                  bool isDrag = false) {
    return {std::move(type), nx, ny, value, isDrag};
}

TEST(SceneSound, EventsOfTheTableSoundAndOthersDoNot) {
    engine_test::freshDefaults();
    for (const char* type : {"water", "pellet", "koi_gulp", "koi_birth"}) {
        SoundDelegate delegate;
        delegate.playSceneEventSound(event(type), 0);
        EXPECT_GT(sound_test::voicesPeak(delegate.soundDirector().audioSynth()), 0.005) << type;
    }
    for (const char* type : {"music_droplet", "Water", "unknown"}) {
        SoundDelegate delegate;
        delegate.playSceneEventSound(event(type), 0);
        EXPECT_EQ(sound_test::voicesPeak(delegate.soundDirector().audioSynth()), 0.0) << type;
    }
    SoundDelegate muted;
    muted.state().soundEnabled = false;
    muted.syncAudioEngine();
    muted.playSceneEventSound(event("water"), 0);
    muted.playSceneEventSound(event("pellet"), 0);
    EXPECT_EQ(sound_test::voicesPeak(muted.soundDirector().audioSynth()), 0.0);
}

TEST(SceneSound, StageEventsArePlayedAfterTheScenesStep) {
    engine_test::freshDefaults();
    SoundDelegate delegate;
    delegate.soundDirector().waterDropLooper().setRecording(true);
    delegate.handleStageAudioEvent(event("water"), 0);
    EXPECT_TRUE(delegate.soundDirector()
                    .waterDropLooper()
                    .events.empty()); // nothing yet: it runs from the event loop
    ASSERT_TRUE(
        sound_test::pumpUntil([&] { return !delegate.soundDirector().waterDropLooper().events.empty(); },
                              std::chrono::seconds(10)));
}

TEST(SceneSound, TapsAreRecordedOnTheLoopGrid) {
    struct Row {
        double loopTime;
        bool quantize;
        double storedAt;
        std::optional<double> suppress;
    };
    const Row rows[] = {
        {1.31, true, 1.4, 1.4},          // snapped forward: skipped once when its time comes
        {1.45, true, 1.4, std::nullopt}, // snapped back: already passed
        {6.39, true, 0.0, std::nullopt}, // the grid point at the loop's end is its start
        {1.31, false, 1.31, std::nullopt},
        {9.0, false, 6.399, std::nullopt}, // a position past the end is held inside the loop
    };
    engine_test::freshDefaults();
    for (const Row& row : rows) {
        SoundDelegate delegate;
        WaterDropLooper& looper = delegate.soundDirector().waterDropLooper();
        looper.setRecording(true);
        looper.quantizeEnabled = row.quantize;
        looper.currentLoopTime = row.loopTime;
        delegate.playSceneEventSound(event("water", 0.99, 0.9, 1.5), 0);
        ASSERT_EQ(looper.events.size(), 1u) << row.loopTime;
        const DropletLoopEvent& e = looper.events[0];
        EXPECT_NEAR(e.timeOffset, row.storedAt, 1e-9) << row.loopTime;
        EXPECT_EQ(looper.suppressOffsetOnce.has_value(), row.suppress.has_value()) << row.loopTime;
        if (row.suppress && looper.suppressOffsetOnce) {
            EXPECT_NEAR(*looper.suppressOffsetOnce, *row.suppress, 1e-9);
        }
        EXPECT_EQ(e.nx, 0.95f);
        EXPECT_EQ(e.ny, 0.48f);
        EXPECT_EQ(e.depth, 0.95f);
        EXPECT_EQ(e.velocity, 0.85f);
        EXPECT_DOUBLE_EQ(e.noteHz, 440.0); // no music: the fallback table
    }
}

TEST(SceneSound, RecordingKeepsTheNewestSixtyFourTapsAndNeverADrag) {
    engine_test::freshDefaults();
    SoundDelegate delegate;
    WaterDropLooper& looper = delegate.soundDirector().waterDropLooper();
    looper.setRecording(true);
    delegate.playSceneEventSound(event("water", 0.5, 0.3, 0.5, true), 0);
    EXPECT_TRUE(looper.events.empty());

    for (int i = 0; i < 65; ++i) {
        looper.currentLoopTime = 0.05 * i;
        delegate.playSceneEventSound(event("water", i == 0 ? 0.0 : 0.5, i == 0 ? 0.0 : 0.3), 0);
    }
    ASSERT_EQ(looper.events.size(), 64u);
    EXPECT_NEAR(looper.events.front().timeOffset, 0.0, 1e-9); // the second tap (0.05 s) snapped to 0
    EXPECT_NE(looper.events.front().noteHz, 123.47);          // the first tap (123.47 Hz) is gone

    SoundDelegate fresh;
    fresh.soundDirector().waterDropLooper().setRecording(true);
    fresh.playSceneEventSound(event("water", 0.0, 0.0), 0);
    ASSERT_EQ(fresh.soundDirector().waterDropLooper().events.size(), 1u);
    EXPECT_DOUBLE_EQ(fresh.soundDirector().waterDropLooper().events[0].noteHz, 123.47);
}

TEST(SceneSound, FallbackNotesFollowTheScreenGrid) {
    EXPECT_DOUBLE_EQ(SoundDirector::fallbackDropletNote(0.99, 0.9), 440.0);
    EXPECT_DOUBLE_EQ(SoundDirector::fallbackDropletNote(0, 0), 123.47);
    EXPECT_DOUBLE_EQ(SoundDirector::fallbackDropletNote(0.3, 0.2), 220.0); // column 1, row 1
    EXPECT_DOUBLE_EQ(SoundDirector::fallbackDropletNote(-1, 2), 246.94);   // limited to the table
}

TEST(SceneSound, TapsOnTheBuiltinMelodyRecordItsNoteAndDriveItWithSpacing) {
    engine_test::freshDefaults();
    SoundDelegate delegate;
    SoundDirector& sound = delegate.soundDirector();
    double now = 1000;
    sound.setClock([&] { return now; });
    sound.setSongs({sound_test::testSong()});
    delegate.state().musicPlaylist = {sound_test::builtinTrack(0)};
    delegate.state().currentTrackId = "builtin:0";
    delegate.state().melodyEnabled = true;
    delegate.state().waveDrivesMusic = true;
    const auto cursorAt = [&](std::int64_t cursor) {
        sound_test::moveMelody(sound, [&](auto& melody) { melody.melodyCursor = cursor; });
    };
    cursorAt(1); // "E4"
    EXPECT_DOUBLE_EQ(*sound.musicNoteForTap(0.5), 329.63);
    cursorAt(3); // the first phrase's rest: no note, no bass
    EXPECT_FALSE(sound.musicNoteForTap(0.5));
    cursorAt(4); // "G#4" over "C#3"
    EXPECT_NEAR(*sound.musicNoteForTap(0.5), 415.30, 0.01);

    EXPECT_EQ(sound.lastWaveTriggeredStepUptime(), 0.0);
    delegate.playSceneEventSound(event("water"), 0);
    EXPECT_EQ(sound.lastWaveTriggeredStepUptime(), 1000.0);
    // A second tap within the tap spacing (0.14 s) does not drive the music.
    now = 1000.1;
    delegate.playSceneEventSound(event("water"), 0);
    EXPECT_EQ(sound.lastWaveTriggeredStepUptime(), 1000.0);
    // A wave pulse 1.0 s after a driving step is inside its spacing (1.15 s); after 1.2 s it drives.
    now = 1001.0;
    delegate.playSceneEventSound(event("wave_pulse"), 0);
    EXPECT_EQ(sound.lastWaveTriggeredStepUptime(), 1000.0);
    now = 1001.2;
    delegate.playSceneEventSound(event("wave_pulse"), 1); // not the lead stage: ignored
    EXPECT_EQ(sound.lastWaveTriggeredStepUptime(), 1000.0);
    delegate.playSceneEventSound(event("wave_pulse"), 0);
    EXPECT_EQ(sound.lastWaveTriggeredStepUptime(), 1001.2);

    // A paused melody: taps sound the water but drive nothing.
    delegate.state().builtinMelodyPaused = true;
    now = 1010;
    delegate.playSceneEventSound(event("water"), 0);
    EXPECT_EQ(sound.lastWaveTriggeredStepUptime(), 1001.2);
}

} // namespace
