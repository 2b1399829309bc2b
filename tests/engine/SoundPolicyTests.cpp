#include "SessionPowerTestSupport.h"
#include "SoundDelegateSupport.h"

#include "engine/EngineSettings.h"
#include "engine/StudioCommandDispatcher.h"
#include "engine/StudioSnapshotBuilder.h"
#include "tests/support/FileTestSupport.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace {

using sound_test::SoundDelegate;

TEST(SoundPolicy, SoundIsAllowedOnlyWhenEveryInputAgrees) {
    struct Row {
        bool manualPaused, displayAsleep, soundEnabled, onBattery;
        std::int64_t batteryPolicy;
        bool onlyInSaver, saverActive, allowed;
    };
    const Row rows[] = {
        {false, false, true, false, 0, false, false, true},
        {true, false, true, false, 0, false, false, false},   // paused by the user
        {false, true, true, false, 0, false, false, false},   // displays asleep or locked
        {false, false, false, false, 0, false, false, false}, // sound off
        {false, false, true, true, 1, false, false, true},    // battery, policy 1: still sound
        {false, false, true, true, 2, false, false, false},   // battery, policy 2: muted
        {false, false, true, false, 2, false, false, true},   // policy 2 on mains power
        {false, false, true, false, 0, true, false, false},   // only in the saver, no saver
        {false, false, true, false, 0, true, true, true},     // only in the saver, saver runs
    };
    engine_test::freshDefaults();
    SoundDelegate delegate;
    for (const Row& row : rows) {
        delegate.sessionPower().setManualPaused(row.manualPaused);
        engine_test::setDisplaysAsleep(delegate.sessionPower(), row.displayAsleep);
        delegate.state().soundEnabled = row.soundEnabled;
        delegate.state().runningOnBatteryPower = row.onBattery;
        delegate.state().batterySaverPolicy = row.batteryPolicy;
        delegate.state().soundOnlyInSaver = row.onlyInSaver;
        delegate.state().isScreenSaverActive = row.saverActive;
        EXPECT_EQ(delegate.isSoundAllowed(), row.allowed)
            << row.manualPaused << row.displayAsleep << row.soundEnabled << row.onBattery << row.batteryPolicy
            << row.onlyInSaver << row.saverActive;
    }
}

TEST(SoundPolicy, TogglingTheMasterSwitchTwiceRestoresItAndItsStoredValue) {
    auto defaults = engine_test::freshDefaults();
    SoundDelegate delegate;
    delegate.toggleMasterSound();
    EXPECT_FALSE(delegate.state().soundEnabled);
    EXPECT_EQ(defaults->boolValue(EngineSettings::soundEnabled.name), false);
    delegate.soundDirector().audioSynth().playWaterDrop(false, false, 0.5, 0.6);
    EXPECT_EQ(sound_test::voicesPeak(delegate.soundDirector().audioSynth()), 0.0);

    delegate.toggleMasterSound();
    EXPECT_TRUE(delegate.state().soundEnabled);
    EXPECT_EQ(defaults->boolValue(EngineSettings::soundEnabled.name), true);
    delegate.soundDirector().audioSynth().playWaterDrop(false, false, 0.5, 0.6);
    EXPECT_GT(sound_test::voicesPeak(delegate.soundDirector().audioSynth()), 0.01);
}

// The master volume has one home, the mixer: set through the settings file, the studio's command, a
// theme's first load or the studio's reset, the mixer, the snapshot and the stored setting show one
// value, held within the slider's range; a theme loaded again keeps it.
TEST(SoundPolicy, MasterVolumeFromTheSettingsFileOrTheLinkIsOneValue) {
    enum class Through { file, link, firstThemeLoad, laterThemeLoad, reset };
    struct Row {
        const char* what;
        Through through;
        double sent;
        double expected;
    };
    const Row rows[] = {
        {"file", Through::file, 0.6, 0.6},
        {"file above", Through::file, 3.0, kMasterVolumeRange.maximum},
        {"file below", Through::file, 0.0, kMasterVolumeRange.minimum},
        {"link", Through::link, 0.6, 0.6},
        {"link above", Through::link, 9.0, kMasterVolumeRange.maximum},
        {"link below", Through::link, 0.01, kMasterVolumeRange.minimum},
        {"first theme load", Through::firstThemeLoad, 0.3, 1.0},
        {"later theme load", Through::laterThemeLoad, 0.45, 0.45},
        {"reset", Through::reset, 0.3, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::filesystem::path file = test_support::scratch(std::string(row.what) + "/engine.json");
        test_support::spit(file, R"({"NimbrelLockScreenConflictFixV2": true, "NimbrelPureHarpSuiteV1": true,)"
                                 R"( "GlobalMasterVolumePref": )" +
                                     std::to_string(row.through == Through::file ? row.sent : 0.3) + "}");
        const auto defaults = platform::UserDefaults::openFile(file);
        platform::UserDefaults::setStandard(defaults);
        SoundDelegate delegate;
        delegate.loadSettingsFromDefaults();
        const auto sendVolume = [&](double volume) {
            StudioIPCCommand command;
            command.action = "updateMixerValue";
            command.key = "masterVolume";
            command.doubleValue = volume;
            command.isTransientDrag = false;
            dispatchStudioCommand(delegate, command);
        };
        if (row.through == Through::link) {
            sendVolume(row.sent);
        } else if (row.through == Through::firstThemeLoad) {
            delegate.loadActiveThemeProfile("01-velmora");
        } else if (row.through == Through::laterThemeLoad) {
            delegate.loadActiveThemeProfile("01-velmora");
            sendVolume(row.sent);
            delegate.loadActiveThemeProfile("01-velmora");
        } else if (row.through == Through::reset) {
            StudioIPCCommand command;
            command.action = "resetDefaults";
            dispatchStudioCommand(delegate, command);
        }
        delegate.syncAudioEngine();
        EXPECT_EQ(delegate.state().mixerConfig.masterVolume, row.expected);
        EXPECT_EQ(buildStudioStateSnapshot(delegate, false, std::nullopt).mixer.masterVolume, row.expected);
        // The synthesizer plays at it.
        EXPECT_EQ(delegate.soundDirector().audioSynth().publishedState().masterGainTarget,
                  kMasterVolumeSoundRange.limit(row.expected));
        if (row.through != Through::file) {
            EXPECT_EQ(defaults->doubleValue(EngineSettings::globalMasterVolume.name), row.expected);
        }
    }
    engine_test::freshDefaults();
}

TEST(SoundPolicy, SyncDecidesTheMelodyTimer) {
    engine_test::freshDefaults();
    SoundDelegate delegate;
    delegate.soundDirector().setSongs({sound_test::testSong()});
    delegate.state().musicPlaylist = {sound_test::builtinTrack(0)};
    delegate.state().currentTrackId = "no-such-track"; // the first item stands in
    delegate.state().melodyEnabled = true;
    delegate.syncAudioEngine();
    ASSERT_TRUE(delegate.soundDirector().melodyTimerInterval());

    delegate.state().builtinMelodyPaused = true;
    delegate.syncAudioEngine();
    EXPECT_FALSE(delegate.soundDirector().melodyTimerInterval());

    delegate.state().builtinMelodyPaused = false;
    delegate.syncAudioEngine();
    ASSERT_TRUE(delegate.soundDirector().melodyTimerInterval());
    delegate.state().melodyEnabled = false; // music off stops the melody
    delegate.syncAudioEngine();
    EXPECT_FALSE(delegate.soundDirector().melodyTimerInterval());

    delegate.state().melodyEnabled = true;
    delegate.state().soundOnlyInSaver = true; // sound disallowed: no timer
    delegate.syncAudioEngine();
    EXPECT_FALSE(delegate.soundDirector().melodyTimerInterval());
    delegate.restartMelodyIfAllowed();
    EXPECT_FALSE(delegate.soundDirector().melodyTimerInterval());
}

TEST(SoundPolicy, LoopedDropletRipplesVisibleStagesAndSoundsOnlyWhenAllowed) {
    engine_test::freshDefaults();
    const DropletLoopEvent droplet{0, 0.4f, 0.3f, 0.5f, 440.0, 0.9f};
    // A fresh delegate per case, so that no earlier droplet's tail is measured.
    auto withStages = [](std::unique_ptr<SoundDelegate> delegate, bool secondHidden) {
        delegate->fakeStages.push_back(std::make_unique<sound_test::SceneOnlyStage>(0));
        delegate->fakeStages.push_back(std::make_unique<sound_test::SceneOnlyStage>(1));
        delegate->fakeStages[1]->hidden = secondHidden;
        return delegate;
    };
    auto delegateWithStages = [&](bool secondHidden) {
        return withStages(std::make_unique<SoundDelegate>(), secondHidden);
    };

    auto covered = delegateWithStages(true);
    covered->playLoopedDroplet(droplet);
    EXPECT_TRUE(covered->fakeStages[0]->stirred());
    EXPECT_FALSE(covered->fakeStages[1]->stirred());
    EXPECT_GT(sound_test::voicesPeak(covered->soundDirector().audioSynth()), 0.01);

    auto menuOpen = withStages(std::make_unique<SoundDelegate>(SoundDelegate::WithTray{}), false);
    menuOpen->statusMenuWillOpen();
    ASSERT_TRUE(menuOpen->statusMenuIsOpen());
    menuOpen->playLoopedDroplet(droplet);
    EXPECT_FALSE(menuOpen->fakeStages[0]->stirred());
    EXPECT_GT(sound_test::voicesPeak(menuOpen->soundDirector().audioSynth()), 0.01);

    auto muted = delegateWithStages(false);
    muted->state().soundEnabled = false;
    muted->syncAudioEngine();
    muted->playLoopedDroplet(droplet);
    EXPECT_TRUE(muted->fakeStages[0]->stirred());
    EXPECT_TRUE(muted->fakeStages[1]->stirred());
    EXPECT_EQ(sound_test::voicesPeak(muted->soundDirector().audioSynth()), 0.0);
}

} // namespace
