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
        EXPECT_GT(sound_test::voicesPeak(*delegateFields(delegate).audioSynth), 0.005) << type;
    }
    for (const char* type : {"music_droplet", "Water", "unknown"}) {
        SoundDelegate delegate;
        delegate.playSceneEventSound(event(type), 0);
        EXPECT_EQ(sound_test::voicesPeak(*delegateFields(delegate).audioSynth), 0.0) << type;
    }
    SoundDelegate muted;
    muted.state().soundEnabled = false;
    muted.syncAudioEngine();
    muted.playSceneEventSound(event("water"), 0);
    muted.playSceneEventSound(event("pellet"), 0);
    EXPECT_EQ(sound_test::voicesPeak(*delegateFields(muted).audioSynth), 0.0);
}

TEST(SceneSound, StageEventsArePlayedAfterTheScenesStep) {
    engine_test::freshDefaults();
    SoundDelegate delegate;
    delegateFields(delegate).waterDropLooper->setRecording(true);
    delegate.handleStageAudioEvent(event("water"), 0);
    EXPECT_TRUE(
        delegateFields(delegate).waterDropLooper->events.empty()); // nothing yet: it runs from the event loop
    ASSERT_TRUE(sound_test::pumpUntil(
        [&] { return !delegateFields(delegate).waterDropLooper->events.empty(); }, std::chrono::seconds(10)));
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
        WaterDropLooper& looper = *delegateFields(delegate).waterDropLooper;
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
    WaterDropLooper& looper = *delegateFields(delegate).waterDropLooper;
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
    delegateFields(fresh).waterDropLooper->setRecording(true);
    fresh.playSceneEventSound(event("water", 0.0, 0.0), 0);
    ASSERT_EQ(delegateFields(fresh).waterDropLooper->events.size(), 1u);
    EXPECT_DOUBLE_EQ(delegateFields(fresh).waterDropLooper->events[0].noteHz, 123.47);
}

TEST(SceneSound, FallbackNotesFollowTheScreenGrid) {
    EXPECT_DOUBLE_EQ(AppDelegate::fallbackDropletNote(0.99, 0.9), 440.0);
    EXPECT_DOUBLE_EQ(AppDelegate::fallbackDropletNote(0, 0), 123.47);
    EXPECT_DOUBLE_EQ(AppDelegate::fallbackDropletNote(0.3, 0.2), 220.0); // column 1, row 1
    EXPECT_DOUBLE_EQ(AppDelegate::fallbackDropletNote(-1, 2), 246.94);   // limited to the table
}

TEST(SceneSound, TapsOnTheBuiltinMelodyRecordItsNoteAndDriveItWithSpacing) {
    engine_test::freshDefaults();
    SoundDelegate delegate;
    delegateFields(delegate).songs = {sound_test::testSong()};
    delegate.state().musicPlaylist = {sound_test::builtinTrack(0)};
    delegate.state().currentTrackId = "builtin:0";
    delegate.state().melodyEnabled = true;
    delegate.state().waveDrivesMusic = true;
    delegateFields(delegate).melodyCursor = 1; // "E4"
    EXPECT_DOUBLE_EQ(*delegate.musicNoteForTap(0.5), 329.63);
    delegateFields(delegate).melodyCursor = 3; // the first phrase's rest: no note, no bass
    EXPECT_FALSE(delegate.musicNoteForTap(0.5));
    delegateFields(delegate).melodyCursor = 4; // "G#4" over "C#3"
    EXPECT_NEAR(*delegate.musicNoteForTap(0.5), 415.30, 0.01);

    const double before = AppDelegate::systemUptime();
    delegateFields(delegate).lastWaveTriggeredStepUptime = 0;
    delegate.playSceneEventSound(event("water"), 0);
    const double firstStep = delegateFields(delegate).lastWaveTriggeredStepUptime;
    EXPECT_GE(firstStep, before);
    // A second tap within the tap spacing (0.14 s) does not drive the music.
    delegateFields(delegate).lastWaveTriggeredStepUptime = AppDelegate::systemUptime() - 0.1;
    const double held = delegateFields(delegate).lastWaveTriggeredStepUptime;
    delegate.playSceneEventSound(event("water"), 0);
    EXPECT_EQ(delegateFields(delegate).lastWaveTriggeredStepUptime, held);
    // A wave pulse 1.0 s after a driving step is inside its spacing (1.15 s); after 1.2 s it drives.
    delegateFields(delegate).lastWaveTriggeredStepUptime = AppDelegate::systemUptime() - 1.0;
    const double pulseHeld = delegateFields(delegate).lastWaveTriggeredStepUptime;
    delegate.playSceneEventSound(event("wave_pulse"), 0);
    EXPECT_EQ(delegateFields(delegate).lastWaveTriggeredStepUptime, pulseHeld);
    delegateFields(delegate).lastWaveTriggeredStepUptime = AppDelegate::systemUptime() - 1.2;
    const double pulseAllowed = delegateFields(delegate).lastWaveTriggeredStepUptime;
    delegate.playSceneEventSound(event("wave_pulse"), 1); // not the lead stage: ignored
    EXPECT_EQ(delegateFields(delegate).lastWaveTriggeredStepUptime, pulseAllowed);
    delegate.playSceneEventSound(event("wave_pulse"), 0);
    EXPECT_GT(delegateFields(delegate).lastWaveTriggeredStepUptime, pulseAllowed);

    // A paused melody: taps sound the water but drive nothing.
    delegate.state().builtinMelodyPaused = true;
    delegateFields(delegate).lastWaveTriggeredStepUptime = 0;
    delegate.playSceneEventSound(event("water"), 0);
    EXPECT_EQ(delegateFields(delegate).lastWaveTriggeredStepUptime, 0.0);
}

} // namespace
