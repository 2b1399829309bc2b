#pragma once

#include "engine/EngineFacade.h"
#include "tests/scene/SceneTestSupport.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine_fake {

// A stage without a window: a real scene, its screen place and a log of the controls used.
class FakeStage final : public StudioStage, public PondStage {
public:
    FakeStage(const ThemeCartridge& cartridge, int screen, bool primary, double centerX,
              std::uint64_t seed = 7)
        : scene_(
              std::make_unique<SceneSimulation>(cartridge, false, true, scenetest::seededEnvironment(seed))),
          screen_(screen), primary_(primary), center_(centerX) {}

    int screenIndex() const override { return screen_; }
    bool isPrimary() const override { return primary_; }
    SceneSimulation& simulation() override { return *scene_; }
    SceneFloat2 viewSize() const override { return size; }
    double screenCenterX() const override { return center_; }
    bool isPictureHidden() const override { return false; }
    void setDesktopClockShown(bool shown) override {
        clockShown = shown;
        ++clockUpdates;
    }
    void showBanner(const std::string& text, double seconds) override { banners.push_back({text, seconds}); }
    void setPhotoFraming(float horizon, float focal) override { framings.push_back({horizon, focal}); }
    void setQualityTier(const std::string& tier, bool lowPowerPace) override {
        tiers.push_back(tier);
        lowPowerPaces.push_back(lowPowerPace);
    }
    double preferredFramesPerSecond() const override { return framesPerSecond; }
    std::uint64_t framesSubmitted() const override { return frames; }

    SceneFloat2 size{1920, 1080};
    bool clockShown = false;
    int clockUpdates = 0;
    std::vector<std::pair<std::string, double>> banners;
    std::vector<std::pair<float, float>> framings;
    std::vector<std::string> tiers;
    std::vector<bool> lowPowerPaces;
    double framesPerSecond = 60;
    std::uint64_t frames = 0;

private:
    std::unique_ptr<SceneSimulation> scene_;
    int screen_;
    bool primary_;
    double center_;
};

// The engine as the dispatcher and the snapshot builder see it: the engine's state as plain fields,
// real scenes and a real shared pond, and a log of every operation called (in call order).
class FakeEngine : public EngineFacade, public EngineState {
public:
    FakeEngine() { screens = {screenNamed("Left", 1), screenNamed("Right", 2, 1920)}; }

    static platform::ScreenInfo screenNamed(std::string name, std::uint32_t number, double x = 0) {
        platform::ScreenInfo info;
        info.name = std::move(name);
        info.displayNumber = number;
        info.geometry = {x, 0, 1920, 1080};
        return info;
    }

    // One stage per screen showing `cartridge`, and the shared pond over them.
    void makeStages(const ThemeCartridge& cartridge) {
        stages.clear();
        for (std::size_t i = 0; i < screens.size(); ++i) {
            stages.push_back(
                std::make_unique<FakeStage>(cartridge, static_cast<int>(i), i == 0,
                                            screens[i].geometry.x + screens[i].geometry.width / 2, 20 + i));
        }
        active = cartridge;
        pond = std::make_unique<SharedPond>(
            [this] {
                std::vector<PondStage*> out;
                for (auto& stage : stages) {
                    out.push_back(stage.get());
                }
                return out;
            },
            [this] { return active; });
        pond->configureSharedPond();
    }

    FakeStage& stage(std::size_t i) { return *stages.at(i); }
    bool called(const std::string& name) const {
        return std::find(calls.begin(), calls.end(), name) != calls.end();
    }
    int count(const std::string& name) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), name));
    }

    EngineState& state() override { return *this; }

    std::vector<platform::ScreenInfo> currentScreens() const override { return screens; }
    std::vector<StudioStage*> studioStages() override {
        std::vector<StudioStage*> out;
        for (auto& stage : stages) {
            out.push_back(stage.get());
        }
        return out;
    }
    void rebuildStages() override { log("rebuildStages"); }
    void reapplySettingsToStages() override { log("reapplySettingsToStages"); }
    std::optional<std::pair<double, double>> mouseLocation() const override { return std::nullopt; }

    const std::vector<ThemeCartridge>& availableThemeList() const override { return themes; }
    void reloadThemes() override { log("reloadThemes"); }
    void activateTheme(const std::string& id) override {
        log("activateTheme:" + id);
        activeThemeId = id;
        publishStateIfStudioRunning(false);
    }
    void openThemeCartridge(const std::filesystem::path&) override { log("openThemeCartridge"); }
    std::optional<ThemeCartridge> activeThemeCartridge() const override { return active; }
    void rebuildThemeLibraryMenu() override { log("rebuildThemeLibraryMenu"); }
    void saveActiveThemeProfile() override { log("saveActiveThemeProfile"); }
    ThemeSavedProfile defaultThemeProfile(const std::string&) const override { return defaultProfile; }

    std::string backdropMode(const platform::ScreenInfo& screen, int index) const override {
        (void)screen;
        const auto key = index == 0 ? std::string("Left") : std::string("Right");
        const auto found = displayBackdropModes.find(key);
        if (found != displayBackdropModes.end() && !found->second.empty()) {
            return found->second;
        }
        return index == 0 ? "same" : "auto_panorama";
    }
    std::string explicitBackdropMode(const std::string& key,
                                     const std::vector<platform::ScreenInfo>&) const override {
        const auto found = displayBackdropModes.find(key);
        return found == displayBackdropModes.end() ? "same" : found->second;
    }
    void swapDisplays(const std::string& a, const std::string& b) override {
        log("swapDisplays:" + a + "," + b);
    }
    bool setCustomPhoto(const std::filesystem::path& source, const std::string& key, bool commit) override {
        log("setCustomPhoto:" + source.string() + "," + key + (commit ? ",commit" : ""));
        if (!acceptPhotos) {
            return false;
        }
        displayBackdropModes[key] = "photo:" + (photoStore / (key + ".jpg")).string();
        if (commit) {
            publishStateIfStudioRunning(false);
        }
        return true;
    }
    std::filesystem::path customPhotoStoreFolder() const override { return photoStore; }
    SharedPond* sharedPondModel() override { return pond.get(); }

    bool isSoundAllowed() const override { return soundEnabled && !paused; }
    void syncAudioEngine() override {
        log("syncAudioEngine");
        publishStateIfStudioRunning(false);
    }
    void updateSynth(const AudioMixerConfig& mixer, bool masterOn, bool) override {
        log("updateSynth");
        synthMixer = mixer;
        synthMasterOn = masterOn;
    }
    void previewRainSound() override { log("previewRainSound"); }
    void playMelodyStep(const LakeAudioSynth::MelodyStepRequest& step) override {
        log("playMelodyStep:" + step.note.value_or("") + "/" + step.bass.value_or("") +
            (step.force ? "/force" : ""));
    }
    void playWaterDrop(bool, bool, double, double) override { log("playWaterDrop"); }
    void triggerSnowShake(bool, double, double) override { log("triggerSnowShake"); }
    void playCelestialChime(bool) override { log("playCelestialChime"); }
    void playWindChime(bool force) override { log(force ? "playWindChime:force" : "playWindChime"); }
    void triggerWaveDrivenMelodyStep(bool isDrop, double, double, double) override {
        log(isDrop ? "waveStep:drop" : "waveStep");
    }

    bool musicIsPausedManually() override { return playerPausedManually; }
    bool musicIsActivelyPlaying() override { return playerPlaying && !playerPausedManually; }
    void musicPause() override {
        log("musicPause");
        playerPausedManually = true;
    }
    void musicResume() override {
        log("musicResume");
        playerPausedManually = false;
    }
    void musicPlay(const MusicTrackItem& track, double from) override {
        log("musicPlay:" + track.id + "@" + std::to_string(static_cast<int>(from)));
        playerPlaying = true;
    }
    void musicStop(bool clear) override { log(clear ? "musicStop:clear" : "musicStop"); }
    void musicSeek(double seconds) override {
        log("musicSeek");
        playerPosition = std::clamp(seconds, 0.0, std::max(0.0, playerDuration - 0.05));
    }
    double musicPlaybackPosition() override { return playerPosition; }
    double musicTrackDuration() override { return playerDuration; }
    void musicSetSoundFontPath(const std::string& path) override { log("musicSetSoundFontPath:" + path); }
    void musicSetAudioResynthEnabled(bool) override { log("musicSetAudioResynthEnabled"); }
    void musicRefreshResynthStatusText() override { log("musicRefreshResynthStatusText"); }
    std::string musicAudioResynthStatusText() override { return "resynth status"; }
    void musicApplyMasterState(bool, double, double, double) override { log("musicApplyMasterState"); }

    void selectTrack(const std::string& id, bool start) override {
        log("selectTrack:" + id + (start ? ",start" : ""));
        const bool known = std::any_of(musicPlaylist.begin(), musicPlaylist.end(),
                                       [&](const MusicTrackItem& item) { return item.id == id; });
        if (known) {
            currentTrackId = id;
            syncAudioEngine();
        }
    }
    void playNextTrack(bool) override { log("playNextTrack"); }
    void playPreviousTrack() override { log("playPreviousTrack"); }
    void stopMelodyTimer() override {
        log("stopMelodyTimer");
        melodyTimerRunning = false;
    }
    void restartMelodyIfAllowed() override {
        log("restartMelodyIfAllowed");
        melodyTimerRunning = isSoundAllowed();
    }
    bool isMelodyTimerRunning() const override { return melodyTimerRunning; }
    void rebuildMusicPlaylist() override {
        log("rebuildMusicPlaylist");
        std::vector<MusicTrackItem> playlist;
        for (const auto& item : musicPlaylist) {
            if (item.kind == MusicTrackKind::builtinSynth) {
                playlist.push_back(item);
            }
        }
        playlist.insert(playlist.end(), userMusicTracks.begin(), userMusicTracks.end());
        musicPlaylist = playlist;
    }
    void saveUserMusicTracks() override { log("saveUserMusicTracks"); }
    void refreshTrackDurations(std::vector<TrackDurationJob> jobs) override {
        log("refreshTrackDurations");
        durationJobs = std::move(jobs);
    }
    void addMusicFiles(const std::vector<std::filesystem::path>& files) override {
        log("addMusicFiles");
        addedMusic = files;
        publishStateIfStudioRunning(false);
    }
    void importSoundFont(const std::filesystem::path& file) override {
        log("importSoundFont:" + file.string());
        publishStateIfStudioRunning(false);
    }

    LooperStatus looperStatus() const override { return looper; }
    void looperSetRecording(bool v) override {
        log("looperSetRecording");
        looper.recording = v;
    }
    void looperSetPlaying(bool v) override {
        log("looperSetPlaying");
        looper.playing = v;
    }
    void looperSetQuantize(bool v) override {
        log("looperSetQuantize");
        looper.quantize = v;
    }
    void looperLoadPreset(std::int64_t n) override { log("looperLoadPreset:" + std::to_string(n)); }
    void looperUndo() override { log("looperUndo"); }
    void looperClear() override {
        log("looperClear");
        looper.eventCount = 0;
    }

    void setScreenSaverActive(bool active) override {
        log(active ? "setScreenSaverActive:on" : "setScreenSaverActive:off");
        isScreenSaverActive = active;
        syncAudioEngine();
    }
    void configureSaverWindows() override { log("configureSaverWindows"); }
    void updateDisplaySleepAssertion() override { log("updateDisplaySleepAssertion"); }
    std::string effectiveQualityTier() const override { return ::effectiveQualityTier(*this); }
    bool isOnBatteryPower() const override { return onBattery; }
    bool setLaunchAtLogin(bool enabled) override {
        log("setLaunchAtLogin");
        launchAtLogin = enabled;
        return enabled;
    }
    bool isLaunchAtLoginEnabled() const override { return launchAtLogin; }
    void setGnomeShellExtension(bool on) override {
        log(on ? "setGnomeShellExtension:on" : "setGnomeShellExtension:off");
    }
    void startFocusTimer(std::int64_t minutes) override {
        log("startFocusTimer:" + std::to_string(minutes));
        focusTimerTotalSeconds = minutes < 1 ? 0 : minutes * 60;
        publishStateIfStudioRunning(false);
    }
    std::int64_t focusRemainingSeconds() const override { return focusTimerTotalSeconds; }
    void refreshStatusMenuState() override { log("refreshStatusMenuState"); }
    void installMainMenu() override { log("installMainMenu"); }
    void buildStatusMenu() override { log("buildStatusMenu"); }

    void checkForUpdates() override { log("checkForUpdates"); }
    void refreshCatalog(std::function<void()> done) override {
        log("refreshCatalog");
        pendingCatalogRefresh = std::move(done);
    }
    void refreshCatalogStatusText() override { log("refreshCatalogStatusText"); }
    std::vector<RemoteCatalogEntry> upcomingCatalogEntries() const override { return {}; }
    std::string catalogStatusText() const override { return "Up to date"; }
    bool automaticUpdateChecks() const override { return autoChecks; }
    void setAutomaticUpdateChecks(bool v) override {
        log("setAutomaticUpdateChecks");
        autoChecks = v;
    }
    bool crashReportingEnabled() const override { return crashReports; }
    void setCrashReportingEnabled(bool v) override {
        log("setCrashReportingEnabled");
        crashReports = v;
    }
    void openLogsFolder() override { log("openLogsFolder"); }
    void updateKitStrings() override { log("updateKitStrings"); }
    void openPanel(OpenPanelKind, std::function<void(std::vector<std::filesystem::path>)> chosen) override {
        log("openPanel");
        chosen(panelAnswer.value_or(std::vector<std::filesystem::path>{}));
    }

    bool isStudioRunning() const override { return studioRunning; }
    void publishStateIfStudioRunning(bool disk) override {
        if (studioRunning) {
            published.push_back(disk);
        }
    }
    void postMusicProgress(const std::string& id, bool playing, const std::string&, double, double) override {
        log("postMusicProgress:" + id + (playing ? ",playing" : ""));
    }
    void postFocusRequest(bool pond) override { log(pond ? "postFocusRequest:pond" : "postFocusRequest"); }
    void openStudio(bool pond) override { log(pond ? "openStudio:pond" : "openStudio"); }
    void applicationOpenURLs(const std::vector<std::filesystem::path>& urls) override {
        std::string line = "applicationOpenURLs";
        for (const std::filesystem::path& url : urls) {
            line += " " + url.string();
        }
        log(line);
    }
    void quitEngine() override { log("quitEngine"); }

    void log(std::string call) { calls.push_back(std::move(call)); }

    // The fake's own state; the engine's state is the EngineState base, at its start values.
    std::vector<platform::ScreenInfo> screens;
    std::vector<std::unique_ptr<FakeStage>> stages;
    std::vector<ThemeCartridge> themes;
    std::optional<ThemeCartridge> active;
    std::unique_ptr<SharedPond> pond;
    ThemeSavedProfile defaultProfile;
    std::filesystem::path photoStore = "/nonexistent-store";
    bool acceptPhotos = true;
    bool paused = false;
    bool onBattery = false;
    bool launchAtLogin = false;
    bool autoChecks = true;
    bool crashReports = false;
    bool playerPausedManually = false;
    bool playerPlaying = false;
    double playerPosition = 0;
    double playerDuration = 0;
    bool melodyTimerRunning = false;
    AudioMixerConfig synthMixer;
    bool synthMasterOn = false;
    LooperStatus looper;
    std::vector<TrackDurationJob> durationJobs;
    std::vector<std::filesystem::path> addedMusic;
    std::optional<std::vector<std::filesystem::path>> panelAnswer;
    std::function<void()> pendingCatalogRefresh;
    bool studioRunning = true;
    // One entry per published snapshot: whether the disk copy was asked for.
    std::vector<bool> published;
    std::vector<std::string> calls;
};

} // namespace engine_fake
