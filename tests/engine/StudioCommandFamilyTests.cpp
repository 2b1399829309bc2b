#include "EngineTestSupport.h"
#include "FakeEngine.h"
#include "engine/EngineSettings.h"
#include "engine/StudioCommandDispatcher.h"
#include "engine/StudioSnapshotBuilder.h"
#include "platform/Base64.h"
#include "shared/link/IPCFiles.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"
#include "shared/scene/KoiPondFile.h"

#include <gtest/gtest.h>

#include <fstream>

using engine_fake::FakeEngine;
namespace fs = std::filesystem;

namespace {

class StudioCommandFamilyTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = engine_test::freshDefaults();
        AppLocalization::shared().setPreference("en", false);
    }
    void TearDown() override { AppLocalization::shared().setPreference("en", false); }

    StudioIPCCommand cmd(std::string action) {
        StudioIPCCommand c;
        c.action = std::move(action);
        return c;
    }
    void run(const StudioIPCCommand& c) { dispatchStudioCommand(engine, c); }
    void runBool(std::string action, std::optional<std::string> key, bool v) {
        StudioIPCCommand c = cmd(std::move(action));
        c.key = std::move(key);
        c.boolValue = v;
        run(c);
    }
    void runInt(std::string action, std::int64_t v) {
        StudioIPCCommand c = cmd(std::move(action));
        c.intValue = v;
        run(c);
    }
    void runText(std::string action, std::string v, std::optional<std::string> key = std::nullopt) {
        StudioIPCCommand c = cmd(std::move(action));
        c.stringValue = std::move(v);
        c.key = std::move(key);
        run(c);
    }
    void runMixer(std::string key, double v, std::optional<bool> transient) {
        StudioIPCCommand c = cmd("updateMixerValue");
        c.key = std::move(key);
        c.doubleValue = v;
        c.isTransientDrag = transient;
        run(c);
    }
    void runFraming(std::string action, std::string key, double v, std::optional<bool> transient) {
        StudioIPCCommand c = cmd(std::move(action));
        c.key = std::move(key);
        c.doubleValue = v;
        c.isTransientDrag = transient;
        run(c);
    }
    std::optional<platform::DefaultsValue> stored(std::string_view key) const { return store->object(key); }
    void reset() {
        engine.calls.clear();
        engine.published.clear();
    }
    static fs::path home() { return std::getenv("HOME"); }
    static void writeFile(const fs::path& file, const std::string& bytes = "x") {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

    std::shared_ptr<platform::UserDefaults> store;
    FakeEngine engine;
};

// --- Theme, preset and scene switches -------------------------------------------------------------

TEST_F(StudioCommandFamilyTest, PresetIsStoredAsSentBelowTheThemesPresetsAndNeverNegativeOnStages) {
    ThemeCartridge theme = scenetest::pondTheme();
    theme.presets.resize(4);
    engine.makeStages(theme);
    runInt("selectPreset", -3);
    EXPECT_EQ(engine.currentPresetIdx, -3);
    EXPECT_EQ(engine.stage(0).simulation().presetIndex, 0);
    EXPECT_EQ(engine.stage(1).simulation().presetIndex, 0);
    EXPECT_TRUE(engine.called("saveActiveThemeProfile"));
    runInt("selectPreset", 2);
    EXPECT_EQ(engine.stage(1).simulation().presetIndex, 2);
    runInt("selectPreset", 99);
    EXPECT_EQ(engine.currentPresetIdx, 3);
    EXPECT_EQ(engine.stage(0).simulation().presetIndex, 3);
    EXPECT_EQ(engine.published.size(), 3u);
}

TEST_F(StudioCommandFamilyTest, SceneSwitches) {
    engine.makeStages(scenetest::pondTheme());
    // The master switch takes the value sent.
    engine.soundEnabled = true;
    runBool("updateBool", "toggleMasterSound", false);
    EXPECT_FALSE(engine.soundEnabled);
    EXPECT_EQ(stored("SoundEnabledPref"), platform::DefaultsValue(false));
    runBool("updateBool", "toggleMasterSound", false);
    EXPECT_FALSE(engine.soundEnabled);

    reset();
    runBool("updateBool", "melodyEnabled", true);
    EXPECT_TRUE(engine.melodyEnabled);
    EXPECT_TRUE(engine.soundEnabled);
    EXPECT_EQ(stored("SoundEnabledPref"), platform::DefaultsValue(true));
    EXPECT_EQ(engine.count("syncAudioEngine"), 1);

    engine.builtinMelodyPaused = true;
    engine.soundEnabled = false;
    runBool("updateBool", "melodyEnabled", false);
    EXPECT_FALSE(engine.builtinMelodyPaused);
    EXPECT_FALSE(engine.soundEnabled);

    reset();
    runBool("updateBool", "petalsEnabled", false);
    EXPECT_FALSE(engine.stage(1).simulation().particlesVisible);
    EXPECT_FALSE(engine.called("syncAudioEngine"));
    EXPECT_EQ(engine.published.size(), 1u);
    runBool("updateBool", "rainEnabled", false);
    EXPECT_FALSE(engine.stage(0).simulation().isRaining);
    EXPECT_TRUE(engine.called("syncAudioEngine"));
    runBool("updateBool", "desktopClockEnabled", false);
    EXPECT_FALSE(engine.desktopClockEnabled);
    EXPECT_EQ(engine.stage(1).clockUpdates, 1);

    reset();
    runBool("updateBool", "somethingElse", true);
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_TRUE(engine.published.empty());
}

TEST_F(StudioCommandFamilyTest, ReloadAndResetDefaults) {
    engine.makeStages(scenetest::pondTheme());
    run(cmd("reloadAndActivateTheme"));
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"reloadThemes", "rebuildThemeLibraryMenu"}));
    EXPECT_EQ(engine.published.size(), 1u);
    EXPECT_EQ(engine.activeThemeId, "01-velmora");
    reset();
    runText("reloadAndActivateTheme", "02-new");
    EXPECT_EQ(engine.calls.back(), "activateTheme:02-new");

    engine.mixerConfig.masterVolume = 0.3;
    engine.currentTrackId = "user:9";
    engine.looper.eventCount = 4;
    engine.defaultProfile.presetIdx = 1;
    engine.defaultProfile.mixer.masterVolume = 0.2;
    engine.defaultProfile.mixer.waterVolume = 0.9;
    run(cmd("resetDefaults"));
    EXPECT_EQ(engine.mixerConfig.masterVolume, 1.0);
    EXPECT_EQ(buildStudioStateSnapshot(engine, false, std::nullopt).mixer.masterVolume, 1.0);
    EXPECT_EQ(engine.mixerConfig.waterVolume, 0.9);
    EXPECT_EQ(engine.currentPresetIdx, 1);
    EXPECT_EQ(engine.currentTrackId, "builtin:0");
    EXPECT_EQ(stored("CurrentTrackIdPref"), platform::DefaultsValue(std::string("builtin:0")));
    EXPECT_EQ(stored("GlobalMasterVolumePref"), platform::DefaultsValue(1.0));
    EXPECT_EQ(engine.looper.eventCount, 0);
    EXPECT_TRUE(engine.called("reapplySettingsToStages"));
    EXPECT_EQ(engine.calls.back(), "syncAudioEngine");
}

// --- Sound and mixer ------------------------------------------------------------------------------

TEST_F(StudioCommandFamilyTest, MixerValues) {
    engine.makeStages(scenetest::pondTheme());
    runMixer("masterVolume", 0.4, true);
    EXPECT_EQ(engine.mixerConfig.masterVolume, 0.4);
    EXPECT_EQ(buildStudioStateSnapshot(engine, false, std::nullopt).mixer.masterVolume, 0.4);
    EXPECT_EQ(engine.synthMixer.masterVolume, 0.4);
    EXPECT_FALSE(stored("GlobalMasterVolumePref"));
    EXPECT_FALSE(engine.called("saveActiveThemeProfile"));
    runMixer("masterVolume", 0.4, false);
    EXPECT_EQ(stored("GlobalMasterVolumePref"), platform::DefaultsValue(0.4));
    EXPECT_TRUE(engine.called("saveActiveThemeProfile"));
    EXPECT_TRUE(engine.published.empty());

    // Values beyond a slider's range are held within it before anything takes them.
    runMixer("masterVolume", 9.0, false);
    EXPECT_EQ(engine.mixerConfig.masterVolume, 1.4);
    EXPECT_EQ(engine.synthMixer.masterVolume, 1.4);
    EXPECT_EQ(buildStudioStateSnapshot(engine, false, std::nullopt).mixer.masterVolume, 1.4);
    EXPECT_EQ(stored("GlobalMasterVolumePref"), platform::DefaultsValue(1.4));
    runMixer("waterVolume", -5, false);
    EXPECT_EQ(engine.mixerConfig.waterVolume, 0.05);
    runMixer("rainRippleStrength", 0.01, false);
    EXPECT_EQ(engine.mixerConfig.rainRippleStrength, 0.15);
    EXPECT_FLOAT_EQ(engine.stage(0).simulation().rainRippleStrength, 0.15f);
    runMixer("petalSizeScale", 3.0, false);
    EXPECT_EQ(engine.mixerConfig.petalSizeScale, 2.0);
    EXPECT_FLOAT_EQ(engine.stage(1).simulation().petalSizeScale, 2.0f);

    reset();
    runMixer("rainSoundMode", 2, true);
    EXPECT_FALSE(engine.called("previewRainSound"));
    runMixer("rainSoundMode", 2, std::nullopt);
    EXPECT_TRUE(engine.called("previewRainSound"));
    EXPECT_EQ(engine.mixerConfig.rainSoundMode, 2);

    reset();
    engine.melodyEnabled = false;
    runMixer("melodyInstrumentMode", 1, false);
    EXPECT_TRUE(engine.called("playMelodyStep:F#4/D2/force"));
    reset();
    engine.melodyEnabled = true;
    runMixer("melodyInstrumentMode", 0, false);
    EXPECT_EQ(engine.count("playMelodyStep:F#4/D2/force"), 0);
    EXPECT_TRUE(engine.published.empty());
}

TEST_F(StudioCommandFamilyTest, MixerSwitchesAndSoundTests) {
    engine.makeStages(scenetest::pondTheme());
    runBool("updateMixerBool", "rainSoundEnabled", false);
    EXPECT_FALSE(engine.mixerConfig.rainSoundEnabled);
    reset();
    const AudioMixerConfig before = engine.mixerConfig;
    runBool("updateMixerBool", "unknownSwitch", false);
    EXPECT_EQ(engine.mixerConfig, before);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"saveActiveThemeProfile", "syncAudioEngine"}));
    EXPECT_EQ(engine.published.size(), 1u);

    struct Case {
        std::string channel, theme;
        std::vector<std::string> sounds;
    };
    const Case cases[] = {
        {"melody", "01-velmora", {"playMelodyStep:E5//force"}},
        {"water", "01-velmora", {"playWaterDrop", "waveStep:drop"}},
        {"water", "04-pixel-campfire-cabin", {"triggerSnowShake"}},
        {"moon", "01-velmora", {"playCelestialChime", "waveStep"}},
        {"rain", "01-velmora", {"previewRainSound"}},
        {"wind", "01-velmora", {"playWindChime:force"}},
        {"sparkle", "01-velmora", {}},
    };
    for (const Case& c : cases) {
        reset();
        engine.activeThemeId = c.theme;
        runText("testSoundChannel", c.channel);
        EXPECT_EQ(engine.calls, c.sounds) << c.channel << " " << c.theme;
        EXPECT_TRUE(engine.published.empty());
    }

    // Sound off: switched on and published once through the sound sync, before the test sound.
    reset();
    engine.soundEnabled = false;
    runText("testSoundChannel", "wind");
    EXPECT_TRUE(engine.soundEnabled);
    EXPECT_EQ(stored("SoundEnabledPref"), platform::DefaultsValue(true));
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"syncAudioEngine", "playWindChime:force"}));
    EXPECT_EQ(engine.published.size(), 1u);

    reset();
    engine.paused = true;
    run(cmd("triggerWind"));
    EXPECT_TRUE(engine.calls.empty());
    engine.paused = false;
    run(cmd("triggerWind"));
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"playWindChime"}));
    EXPECT_TRUE(engine.published.empty());
}

// --- Music and looper -----------------------------------------------------------------------------

TEST_F(StudioCommandFamilyTest, SelectionAndPause) {
    engine.makeStages(scenetest::pondTheme());
    const MusicTrackItem song{"builtin:0",  "Song",       MusicTrackKind::builtinSynth,
                              std::nullopt, std::nullopt, 60};
    const MusicTrackItem file{"user:1", "File", MusicTrackKind::audioFile, "/a.mp3", std::nullopt, 60};
    engine.musicPlaylist = {song, file};

    runInt("selectSong", 2);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"selectTrack:builtin:2,start"}));
    EXPECT_TRUE(engine.published.empty());
    reset();
    runText("selectMusicTrack", "user:1");
    EXPECT_EQ(engine.calls.front(), "selectTrack:user:1,start");
    EXPECT_EQ(engine.published.size(), 1u);

    // From off: on, sound on, published through the sound sync, no pause toggled.
    reset();
    engine.melodyEnabled = false;
    engine.soundEnabled = false;
    engine.currentTrackId = "builtin:0";
    engine.builtinMelodyPaused = true;
    run(cmd("toggleMusicPause"));
    EXPECT_TRUE(engine.melodyEnabled && engine.soundEnabled);
    EXPECT_FALSE(engine.builtinMelodyPaused);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"saveActiveThemeProfile", "syncAudioEngine"}));

    // A paused built-in song resumes when no timer runs and sound is allowed.
    reset();
    engine.builtinMelodyPaused = true;
    run(cmd("setMusicPaused"));
    EXPECT_FALSE(engine.builtinMelodyPaused);
    EXPECT_TRUE(engine.called("restartMelodyIfAllowed"));
    EXPECT_EQ(engine.published.size(), 1u);

    // A file already paused by hand: nothing more, but the waves follow and the state goes out.
    reset();
    engine.currentTrackId = "user:1";
    engine.playerPausedManually = true;
    engine.waveDrivesMusic = true;
    engine.stage(0).simulation().wavePulseModeEnabled = true;
    runBool("setMusicPaused", std::nullopt, true);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"stopMelodyTimer"}));
    EXPECT_FALSE(engine.stage(0).simulation().wavePulseModeEnabled);
    EXPECT_EQ(engine.published.size(), 1u);
    reset();
    run(cmd("toggleMusicPause"));
    EXPECT_TRUE(engine.called("musicResume"));
    EXPECT_TRUE(engine.stage(1).simulation().wavePulseModeEnabled);
}

TEST_F(StudioCommandFamilyTest, AddingAndRemovingMusicFiles) {
    const fs::path song = home() / "music" / "Cafe\xCC\x81.MP3";
    writeFile(song);
    const std::string list = linkjson::json::array({song.string(), (home() / "missing.mp3").string()}).dump();
    runText("addMusicFiles", list);
    ASSERT_EQ(engine.userMusicTracks.size(), 1u);
    const MusicTrackItem added = engine.userMusicTracks.front();
    EXPECT_EQ(added.title, "Caf\xC3\xA9");
    EXPECT_EQ(added.kind, MusicTrackKind::audioFile);
    EXPECT_TRUE(added.id.starts_with("user:"));
    EXPECT_TRUE(engine.called("selectTrack:" + added.id + ",start"));
    ASSERT_EQ(engine.durationJobs.size(), 1u);
    EXPECT_EQ(engine.durationJobs.front().trackId, added.id);

    // The same file again, also through another spelling of its path, and twice in one list.
    reset();
    engine.durationJobs.clear();
    const std::string again =
        linkjson::json::array({(home() / "music" / "." / "Cafe\xCC\x81.MP3").string(), song.string()}).dump();
    runText("addMusicFiles", again);
    EXPECT_EQ(engine.userMusicTracks.size(), 1u);
    EXPECT_TRUE(engine.called("selectTrack:" + added.id + ",start"));
    EXPECT_FALSE(engine.called("refreshTrackDurations"));

    const fs::path tune = home() / "music" / "tune.mid";
    writeFile(tune);
    reset();
    runText("addMusicFiles", linkjson::json::array({tune.string(), tune.string()}).dump());
    ASSERT_EQ(engine.userMusicTracks.size(), 2u);
    EXPECT_EQ(engine.userMusicTracks.back().kind, MusicTrackKind::midiFile);

    reset();
    runText("addMusicFiles", "not json");
    EXPECT_TRUE(engine.calls.empty());

    // The current track removed while the music is off: the player forgets it.
    reset();
    engine.melodyEnabled = false;
    engine.currentTrackId = added.id;
    runText("removeMusicTrack", added.id);
    EXPECT_EQ(engine.userMusicTracks.size(), 1u);
    EXPECT_TRUE(engine.called("musicStop:clear"));
    EXPECT_EQ(engine.published.size(), 1u);
}

TEST_F(StudioCommandFamilyTest, MusicOptionsProgressAndLooper) {
    engine.makeStages(scenetest::pondTheme());
    runText("setRepeatMode", "repeat");
    EXPECT_FALSE(stored("MusicRepeatModePref"));
    runText("setRepeatMode", "shuffle");
    EXPECT_EQ(engine.musicRepeatMode, MusicRepeatMode::shuffle);
    EXPECT_EQ(stored("MusicRepeatModePref"), platform::DefaultsValue(std::string("shuffle")));

    engine.musicSoundFontPath = "/old.sf2";
    run(cmd("setSoundFont"));
    EXPECT_EQ(engine.musicSoundFontPath, "");
    EXPECT_EQ(stored("MusicSoundFontPathPref"), platform::DefaultsValue(std::string("")));
    EXPECT_TRUE(engine.called("musicSetSoundFontPath:"));

    runBool("setAudioResynthEnabled", std::nullopt, true);
    EXPECT_EQ(engine.audioResynthSummaryText, "resynth status");
    EXPECT_EQ(stored("AudioResynthEnabledPref"), platform::DefaultsValue(true));

    reset();
    engine.playerDuration = 100;
    StudioIPCCommand seek = cmd("seekMusic");
    seek.doubleValue = 500;
    run(seek);
    EXPECT_EQ(engine.playerPosition, 99.95);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"musicSeek", "postMusicProgress:builtin:0"}));
    EXPECT_TRUE(engine.published.empty());

    const AppLocaleStrings strings = AppLocaleStrings::forLanguage(AppLanguage::en);
    reset();
    runInt("looperLoadPreset", 3);
    EXPECT_TRUE(engine.called("looperLoadPreset:3"));
    EXPECT_EQ(engine.stage(0).banners.back(),
              std::make_pair(std::string(strings.toast.looperPresetRain), 2.6));
    run(cmd("looperLoadPreset"));
    EXPECT_TRUE(engine.called("looperLoadPreset:0"));
    EXPECT_EQ(engine.stage(0).banners.back().first, std::string(strings.toast.looperPresetWaltz));
    runBool("looperSetRecording", std::nullopt, true);
    EXPECT_EQ(engine.stage(0).banners.back(),
              std::make_pair(std::string(strings.toast.looperRecordStart), 2.8));
    EXPECT_TRUE(engine.stage(1).banners.empty());
    EXPECT_TRUE(engine.published.empty());
    runBool("looperSetQuantize", std::nullopt, true);
    EXPECT_TRUE(engine.looper.quantize);
    EXPECT_EQ(engine.published.size(), 1u);

    FakeEngine bare;
    bare.soundEnabled = false;
    StudioIPCCommand record = cmd("looperSetRecording");
    record.boolValue = true;
    dispatchStudioCommand(bare, record);
    EXPECT_TRUE(bare.looper.recording);
    EXPECT_TRUE(bare.soundEnabled);
}

// --- Screen saver, power and general --------------------------------------------------------------

// On a software renderer the engine runs eco at the low-power pace until the user picks a tier, and
// the snapshot says so; on battery the policy's eco keeps that pace.
TEST_F(StudioCommandFamilyTest, ASoftwareRendererRunsEcoUntilTheUserPicksATier) {
    engine.makeStages(scenetest::pondTheme());
    engine.softwareRenderer = true;
    engine.stage(0).framesPerSecond = 24;
    engine.stage(0).frames = 480;
    engine.stage(1).frames = 20;
    runInt("setBatterySaverPolicy", 0);
    EXPECT_EQ(engine.stage(0).tiers.back(), "eco");
    EXPECT_TRUE(engine.stage(0).lowPowerPaces.back());
    StudioStateSnapshot shown = buildStudioStateSnapshot(engine, false, std::nullopt);
    EXPECT_EQ(shown.qualityTier, "eco");
    EXPECT_EQ(shown.qualityTierReason, std::optional<std::string>("softwareRenderer"));
    EXPECT_EQ(shown.stageFramesPerSecond, std::optional<double>(24));
    EXPECT_EQ(shown.stageFramesSubmitted, std::optional<std::int64_t>(500));
    engine.onBattery = true;
    runInt("setBatterySaverPolicy", 1);
    EXPECT_EQ(engine.stage(1).tiers.back(), "eco");
    EXPECT_TRUE(engine.stage(1).lowPowerPaces.back());

    // A picked tier holds, even the default one, and even eco runs at its own pace then.
    engine.onBattery = false;
    runInt("setBatterySaverPolicy", 0);
    for (const char* tier : {"ultra4k", "eco"}) {
        SCOPED_TRACE(tier);
        runText("setQuality", tier);
        EXPECT_TRUE(engine.qualityTierChosen);
        EXPECT_EQ(engine.stage(0).tiers.back(), tier);
        EXPECT_FALSE(engine.stage(0).lowPowerPaces.back());
        shown = buildStudioStateSnapshot(engine, false, std::nullopt);
        EXPECT_EQ(shown.qualityTier, tier);
        EXPECT_FALSE(shown.qualityTierReason.has_value());
    }

    // Without stages the snapshot names no pace.
    FakeEngine bare;
    EXPECT_FALSE(buildStudioStateSnapshot(bare, false, std::nullopt).stageFramesPerSecond.has_value());
    EXPECT_FALSE(buildStudioStateSnapshot(bare, false, std::nullopt).stageFramesSubmitted.has_value());
}

TEST_F(StudioCommandFamilyTest, SaverPowerAndQuality) {
    engine.makeStages(scenetest::pondTheme());
    runInt("setSleepPolicy", 7);
    EXPECT_EQ(engine.preventSleepMode, 2);
    EXPECT_EQ(stored("PreventSleepModePref"), platform::DefaultsValue(std::int64_t{2}));
    runInt("setSleepPolicy", -1);
    EXPECT_EQ(engine.preventSleepMode, 0);
    EXPECT_EQ(engine.count("updateDisplaySleepAssertion"), 2);

    engine.onBattery = true;
    engine.qualityTier = "ultra4k";
    runInt("setBatterySaverPolicy", 0);
    EXPECT_EQ(engine.stage(0).tiers.back(), "ultra4k");
    runInt("setBatterySaverPolicy", 1);
    EXPECT_EQ(engine.stage(1).tiers.back(), "eco");
    EXPECT_TRUE(engine.called("syncAudioEngine"));
    runText("setQuality", "cinema");
    EXPECT_EQ(engine.qualityTier, "cinema");
    EXPECT_EQ(stored("QualityTierPref"), platform::DefaultsValue(std::string("cinema")));
    EXPECT_EQ(engine.stage(0).tiers.back(), "eco");

    reset();
    engine.isScreenSaverActive = true;
    runText("setSaverDisplay", "Unplugged");
    EXPECT_EQ(engine.saverTargetDisplay, "Unplugged");
    EXPECT_TRUE(engine.called("configureSaverWindows"));
    runInt("setSaverSeconds", 180);
    EXPECT_EQ(engine.autoSaverSeconds, 180.0);
    EXPECT_EQ(stored("AutoSaverSecondsPref"), platform::DefaultsValue(std::int64_t{180}));
    // Integers are limited before they become doubles: the state shows what was kept, exactly.
    constexpr std::int64_t exact = std::int64_t{1} << 53;
    for (const auto& [sent, kept] :
         std::vector<std::pair<std::int64_t, std::int64_t>>{{std::numeric_limits<std::int64_t>::max(), exact},
                                                            {exact + 1, exact},
                                                            {exact - 1, exact - 1},
                                                            {std::numeric_limits<std::int64_t>::min(), 0},
                                                            {-30, 0}}) {
        runInt("setSaverSeconds", sent);
        EXPECT_EQ(engine.autoSaverSeconds, static_cast<double>(kept)) << sent;
        EXPECT_EQ(stored("AutoSaverSecondsPref"), platform::DefaultsValue(kept)) << sent;
        EXPECT_EQ(buildStudioStateSnapshot(engine, false, std::nullopt).autoSaverSeconds, kept) << sent;
    }

    reset();
    engine.focusTimerTotalSeconds = 1500;
    run(cmd("startFocusTimer"));
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"startFocusTimer:0"}));
    EXPECT_EQ(engine.focusTimerTotalSeconds, 0);
    reset();
    run(cmd("openLogsFolder"));
    EXPECT_TRUE(engine.published.empty());
}

TEST_F(StudioCommandFamilyTest, UpdateCheckPublishesOnlyAfterTheRefresh) {
    run(cmd("checkForUpdates"));
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"checkForUpdates", "refreshCatalog"}));
    EXPECT_TRUE(engine.published.empty());
    ASSERT_TRUE(engine.pendingCatalogRefresh);
    engine.pendingCatalogRefresh();
    EXPECT_EQ(engine.published.size(), 1u);
}

TEST_F(StudioCommandFamilyTest, LanguageChangeClearsThePondBanner) {
    engine.makeStages(scenetest::pondTheme());
    engine.pond->sharedPondBanner = "old banner";
    engine.stage(0).simulation().pondStatusBanner = "old banner";
    engine.lastUpdaterStatusOverride = "old status";
    runText("setAppLanguage", "de");
    EXPECT_EQ(AppLocalization::shared().activeLanguage(), AppLanguage::de);
    run(cmd("setAppLanguage"));
    EXPECT_EQ(AppLocalization::shared().storedPreference(), "system");
    EXPECT_EQ(engine.pond->sharedPondBanner, "");
    EXPECT_EQ(engine.stage(0).simulation().pondStatusBanner, "");
    EXPECT_EQ(engine.lastUpdaterStatusOverride, "");
    EXPECT_TRUE(engine.called("reloadThemes"));
    EXPECT_TRUE(engine.called("buildStatusMenu"));
    EXPECT_EQ(engine.published.size(), 2u);
}

// --- Pond -----------------------------------------------------------------------------------------

TEST_F(StudioCommandFamilyTest, PondCommandsFindTheFishesStage) {
    engine.makeStages(scenetest::pondTheme());
    SceneSimulation& right = engine.pond->pondStages().back()->simulation();
    const std::string fish = right.koiSchool.front().id;
    StudioIPCCommand rename = cmd("pondRename");
    rename.key = fish;
    rename.stringValue = "   Sunny Golden Dragon Fish  ";
    run(rename);
    const auto named = std::find_if(right.koiSchool.begin(), right.koiSchool.end(),
                                    [&](const KoiState& k) { return k.id == fish; });
    EXPECT_EQ(named->customName, "Sunny Golden Dra");
    rename.stringValue.reset();
    run(rename);
    EXPECT_EQ(named->customName, "");

    reset();
    runText("pondToggleLock", fish);
    EXPECT_TRUE(named->isLocked);
    EXPECT_EQ(engine.pond->sharedPondBanner, right.pondStatusBanner);
    EXPECT_EQ(engine.pond->pondStages().front()->simulation().pondStatusBanner, right.pondStatusBanner);
    EXPECT_EQ(engine.published.size(), 1u);

    reset();
    runText("pondSummon", "nobody");
    runText("pondSell", "nobody");
    EXPECT_EQ(engine.published.size(), 1u);
}

TEST_F(StudioCommandFamilyTest, FeedingAndAdoptionPickTheirStage) {
    ThemeCartridge roomy = scenetest::pondTheme();
    roomy.koiCount = 22;
    engine.makeStages(roomy);
    auto pondStages = pondStudioStages(engine);
    ASSERT_EQ(pondStages.size(), 2u);
    // The primary stage without fish: food goes to the other one.
    SceneSimulation& primary = engine.stage(0).simulation();
    SceneSimulation& other = engine.stage(1).simulation();
    for (KoiState& k : primary.koiSchool) {
        other.koiSchool.push_back(k);
    }
    primary.koiSchool.clear();
    primary.koiCount = 0;
    other.koiCount = static_cast<int>(other.koiSchool.size());
    run(cmd("pondFeed"));
    EXPECT_TRUE(other.hasActivePellets);
    EXPECT_FALSE(primary.hasActivePellets);
    EXPECT_EQ(engine.published.size(), 1u);

    // Adoption goes to the stage with the fewest fish and passes species 1 by default.
    engine.pond->sharedPondCoins = 10000;
    for (auto* stage : engine.pond->pondStages()) {
        stage->simulation().pondCoins = 10000;
    }
    const int before = other.koiCount;
    run(cmd("pondAdopt"));
    EXPECT_EQ(other.koiCount, before);
    EXPECT_EQ(primary.koiCount, 1);
    EXPECT_EQ(primary.koiRosterEntries().at(0).speciesCode, 1);
    EXPECT_EQ(engine.pond->sharedPondBanner, primary.pondStatusBanner);
}

TEST_F(StudioCommandFamilyTest, PondResetWritesTheStarterPondOrSaysItFailed) {
    engine.makeStages(scenetest::pondTheme());
    const AppLocaleStrings strings = AppLocaleStrings::forLanguage(AppLanguage::en);
    run(cmd("pondReset"));
    EXPECT_EQ(engine.pond->sharedPondBanner, std::string(strings.pond.bannerResetStarter));
    const KoiPondSaveData saved = KoiPondFile::loadPond(engine.pond->sharedPondThemeId, false, 1e12);
    EXPECT_EQ(saved.fishes.size(), 7u);
    EXPECT_EQ(engine.published.size(), 1u);

    // The pond file can't be replaced: said so, not shown as a fresh start.
    const fs::path file = KoiPondFile::pondSaveURL(engine.pond->sharedPondThemeId);
    fs::remove(file);
    fs::create_directories(file / "blocker");
    run(cmd("pondReset"));
    EXPECT_EQ(engine.pond->sharedPondBanner, std::string(strings.pond.bannerResetFailed));
    EXPECT_EQ(engine.stage(0).simulation().pondStatusBanner, std::string(strings.pond.bannerResetFailed));
    fs::remove_all(file);
}

// --- Display backdrops and photos -----------------------------------------------------------------

TEST_F(StudioCommandFamilyTest, PhotoFramingIsClampedAndStoredOnlyWhenFinal) {
    engine.makeStages(scenetest::pondTheme());
    runFraming("setDisplayPhotoHorizon", "Left", 0.9, std::nullopt);
    EXPECT_EQ(engine.displayPhotoHorizonUv["Left"], 0.72);
    runFraming("setDisplayPhotoHorizon", "Left", -1, false);
    EXPECT_EQ(engine.displayPhotoHorizonUv["Left"], 0.18);
    EXPECT_EQ(engine.stage(0).framings.back(), std::make_pair(0.18f, 0.5f));
    EXPECT_TRUE(engine.stage(1).framings.empty());
    EXPECT_EQ(engine.published, (std::vector<bool>{true, true}));
    ASSERT_TRUE(stored("DisplayPhotoHorizonUvPref"));

    store = engine_test::freshDefaults();
    reset();
    runFraming("setDisplayPhotoHorizon", "Right", 0.3, true);
    EXPECT_FALSE(stored("DisplayPhotoHorizonUvPref"));
    EXPECT_EQ(engine.published, (std::vector<bool>{false}));
    EXPECT_EQ(engine.stage(1).framings.back(), std::make_pair(0.3f, 0.5f));

    runFraming("setDisplayPhotoFocalX", "Left", 1.4, false);
    EXPECT_EQ(engine.displayPhotoFocalX["Left"], 1.0);
    runFraming("setDisplayPhotoFocalX", "Left", -0.2, false);
    EXPECT_EQ(engine.displayPhotoFocalX["Left"], 0.0);
    // A display without a horizon is framed with the theme's.
    engine.displayPhotoHorizonUv.clear();
    runFraming("setDisplayPhotoFocalX", "Right", 0.25, false);
    EXPECT_EQ(engine.stage(1).framings.back(), std::make_pair(scenetest::pondTheme().horizonUv, 0.25f));
}

TEST_F(StudioCommandFamilyTest, BackdropModesSwapFlipAndParticles) {
    engine.photoStore = home() / "store";
    fs::create_directories(engine.photoStore);
    const fs::path inside = engine.photoStore / "a.jpg";
    writeFile(inside);
    runText("setDisplayBackdropMode", "photo:" + (home() / "elsewhere.jpg").string(), "Left");
    runText("setDisplayBackdropMode", "photo:" + (engine.photoStore / ".." / "x.jpg").string(), "Left");
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_FALSE(stored("DisplayBackdropModesPref"));
    runText("setDisplayBackdropMode", "photo:" + inside.string(), "Left");
    EXPECT_EQ(engine.displayBackdropModes["Left"], "photo:" + inside.string());
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"rebuildStages", "rebuildThemeLibraryMenu"}));
    runText("setDisplayBackdropMode", "theme:whatever", "Unplugged");
    EXPECT_EQ(engine.displayBackdropModes["Unplugged"], "theme:whatever");

    reset();
    runText("swapDisplays", "Left", "Left");
    EXPECT_TRUE(engine.calls.empty());
    runText("swapDisplays", "Right", "Left");
    EXPECT_EQ(engine.calls.front(), "swapDisplays:Left,Right");

    reset();
    runBool("setDisplayPhotoParticles", "Left", false);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"rebuildStages"}));
    EXPECT_EQ(stored("DisplayPhotoParticlesEnabledPref"),
              platform::DefaultsValue(
                  platform::DefaultsValue::Dictionary{{"Left", platform::DefaultsValue(false)}}));
    runBool("setDisplayFlipHorizontal", "Right", true);
    EXPECT_TRUE(engine.displayFlipHorizontal["Right"]);
    EXPECT_TRUE(stored("DisplayFlipHorizontalPref"));
}

TEST_F(StudioCommandFamilyTest, PhotoAcrossAllDisplays) {
    runText("applyCustomPhotoToAllDisplays", (home() / "missing.jpg").string(), "Left");
    EXPECT_TRUE(engine.calls.empty());

    engine.photoStore = home() / "store";
    const fs::path staged = engine.photoStore / "staged.jpg";
    writeFile(staged);
    engine.displayPhotoHorizonUv["Left"] = 0.3;
    engine.displayFlipHorizontal["Left"] = true;
    runText("applyCustomPhotoToAllDisplays", staged.string(), "Left");
    EXPECT_EQ(engine.count("setCustomPhoto:" + staged.string() + ",Left"), 1);
    EXPECT_EQ(engine.count("setCustomPhoto:" + staged.string() + ",Right"), 1);
    EXPECT_EQ(engine.displayPhotoHorizonUv["Right"], 0.3);
    EXPECT_TRUE(engine.displayFlipHorizontal["Right"]);
    EXPECT_FALSE(fs::exists(staged)) << "the staged source goes once each display has its copy";
    EXPECT_EQ(engine.published.size(), 1u);

    reset();
    engine.acceptPhotos = false;
    writeFile(staged);
    runText("applyCustomPhotoToAllDisplays", staged.string());
    EXPECT_TRUE(engine.published.empty());
    EXPECT_TRUE(fs::exists(staged));
}

// --- Open panels and dropped files ----------------------------------------------------------------

TEST_F(StudioCommandFamilyTest, PanelsAndDroppedFiles) {
    run(cmd("openMusicPanel"));
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"openPanel"}));
    engine.panelAnswer = std::vector<fs::path>{"/a.mp3", "/b.flac", "/c.mid"};
    reset();
    run(cmd("openMusicPanel"));
    EXPECT_EQ(engine.addedMusic, (std::vector<fs::path>{"/a.mp3", "/b.flac", "/c.mid"}));
    EXPECT_EQ(engine.calls.back(), "postFocusRequest");
    reset();
    run(cmd("openPhotoPanelForDisplay"));
    EXPECT_TRUE(engine.calls.empty());

    // A photo without a display key goes to the first screen; only the first reference counts.
    const fs::path staged = ipcDirectoryURL() / "drop_stage_1.jpg";
    const fs::path kept = home() / "drop_stage_2.jpg";
    writeFile(staged);
    writeFile(kept);
    reset();
    StudioIPCCommand photo = cmd("importExternalDroppedPhoto");
    photo.stringArrayValue = std::vector<std::string>{staged.string(), kept.string()};
    run(photo);
    EXPECT_EQ(engine.calls.front(), "setCustomPhoto:" + staged.string() + ",Left,commit");
    EXPECT_EQ(engine.count("setCustomPhoto:" + kept.string() + ",Left,commit"), 0);
    EXPECT_FALSE(fs::exists(staged));
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_EQ(engine.calls.back(), "postFocusRequest");

    engine.screens.clear();
    reset();
    photo.stringArrayValue = std::vector<std::string>{kept.string()};
    run(photo);
    EXPECT_EQ(engine.calls.front(), "setCustomPhoto:" + kept.string() + ",main,commit");
    EXPECT_TRUE(fs::exists(kept)) << "a drop_stage_ file outside the link folder stays";

    reset();
    StudioIPCCommand audio = cmd("importExternalDroppedAudio");
    audio.stringValue = "bmk:%%%not-base64";
    run(audio);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"postFocusRequest"}));
    EXPECT_EQ(engine.published.size(), 1u);
    reset();
    audio.stringValue = "bmk:" + platform::base64Encode(kept.string());
    run(audio);
    EXPECT_EQ(engine.addedMusic, (std::vector<fs::path>{kept}));
}

} // namespace
