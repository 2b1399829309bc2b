#pragma once

#include "engine/EngineState.h"
#include "platform/Screens.h"
#include "shared/audio/LakeAudioSynth.h"
#include "shared/link/StudioStateSnapshot.h"
#include "shared/records/AudioMixerConfig.h"
#include "shared/records/MusicTrackItem.h"
#include "shared/records/RemoteCatalogEntry.h"
#include "shared/records/ThemeSavedProfile.h"
#include "shared/scene/SharedPond.h"
#include "shared/themes/ThemeCartridge.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One screen's stage as the studio's commands reach it: its place, its scene and the few controls
// the commands use. Main thread.
class StudioStage {
public:
    virtual ~StudioStage() = default;
    virtual int screenIndex() const = 0;
    // The stage of the first screen.
    virtual bool isPrimary() const = 0;
    virtual SceneSimulation& simulation() = 0;
    // Width and height of the stage view's bounds, in points.
    virtual SceneFloat2 viewSize() const = 0;
    // Shows or hides the desktop clock and redraws the clock at once.
    virtual void setDesktopClockShown(bool shown) = 0;
    virtual void showBanner(const std::string& text, double durationSeconds) = 0;
    virtual void setPhotoFraming(float horizonUv, float focalX) = 0;
    // The tier, and whether an eco tier runs at the low-power pace.
    virtual void setQualityTier(const std::string& tier, bool lowPowerPace) = 0;
    // The display link's preferred frames per second.
    virtual double preferredFramesPerSecond() const = 0;
    // The frames the stage has submitted since it was made.
    virtual std::uint64_t framesSubmitted() const = 0;
};

// The droplet looper as the studio sees it.
struct LooperStatus {
    bool recording = false;
    bool playing = false;
    bool quantize = false;
    std::int64_t eventCount = 0;
};

// One track whose duration is to be measured.
struct TrackDurationJob {
    std::string trackId;
    std::filesystem::path file;
    MusicTrackKind kind = MusicTrackKind::audioFile;
};

// The engine's open panels.
enum class OpenPanelKind { photo = 1, music, soundFont };

// What the command dispatcher and the snapshot builder ask of the engine. The engine's AppDelegate
// implements it; tests put a fake in its place. Main thread.
class EngineFacade {
public:
    virtual ~EngineFacade() = default;

    // The settings and live values the commands change and the snapshot reports.
    virtual EngineState& state() = 0;

    // Screens and stages.
    // The connected screens, the primary one first.
    virtual std::vector<platform::ScreenInfo> currentScreens() const = 0;
    // The stages in the order they were built.
    virtual std::vector<StudioStage*> studioStages() = 0;
    virtual void rebuildStages() = 0;
    // Every stage: its backdrop resolved again, then every engine setting pushed into it.
    virtual void reapplySettingsToStages() = 0;
    // The pointer's place in global points; none without a pointer.
    virtual std::optional<std::pair<double, double>> mouseLocation() const = 0;

    // Themes.
    virtual const std::vector<ThemeCartridge>& availableThemeList() const = 0;
    virtual void reloadThemes() = 0;
    virtual void activateTheme(const std::string& id) = 0;
    virtual void openThemeCartridge(const std::filesystem::path& url) = 0;
    virtual std::optional<ThemeCartridge> activeThemeCartridge() const = 0;
    virtual void rebuildThemeLibraryMenu() = 0;
    virtual void saveActiveThemeProfile() = 0;
    virtual ThemeSavedProfile defaultThemeProfile(const std::string& themeId) const = 0;

    // Per-display backdrops.
    virtual std::string backdropMode(const platform::ScreenInfo& screen, int index) const = 0;
    virtual std::string explicitBackdropMode(const std::string& displayKey,
                                             const std::vector<platform::ScreenInfo>& screens) const = 0;
    virtual void swapDisplays(const std::string& firstKey, const std::string& secondKey) = 0;
    // Gives the display the photo (a private copy in the store); with `commit` stores the settings,
    // rebuilds the stages and menus and publishes. False, with nothing changed, when it is refused.
    virtual bool setCustomPhoto(const std::filesystem::path& source, const std::string& displayKey,
                                bool commit) = 0;
    virtual std::filesystem::path customPhotoStoreFolder() const = 0;

    // The shared pond; null before it is set up.
    virtual SharedPond* sharedPondModel() = 0;

    // Sound.
    virtual bool isSoundAllowed() const = 0;
    virtual void syncAudioEngine() = 0;
    virtual void updateSynth(const AudioMixerConfig& mixer, bool masterOn, bool visualRain) = 0;
    virtual void previewRainSound() = 0;
    virtual void playMelodyStep(const LakeAudioSynth::MelodyStepRequest& step) = 0;
    virtual void playWaterDrop(bool isDrag, bool force, double nx, double strength) = 0;
    virtual void triggerSnowShake(bool force, double nx, double strength) = 0;
    virtual void playCelestialChime(bool force) = 0;
    virtual void playWindChime(bool force) = 0;
    virtual void triggerWaveDrivenMelodyStep(bool isDrop, double nx, double strength,
                                             double minimumIntervalSeconds) = 0;

    // Music player.
    virtual bool musicIsPausedManually() = 0;
    virtual bool musicIsActivelyPlaying() = 0;
    virtual void musicPause() = 0;
    virtual void musicResume() = 0;
    virtual void musicPlay(const MusicTrackItem& track, double fromSeconds) = 0;
    virtual void musicStop(bool clearTrack) = 0;
    virtual void musicSeek(double seconds) = 0;
    virtual double musicPlaybackPosition() = 0;
    virtual double musicTrackDuration() = 0;
    virtual void musicSetSoundFontPath(const std::string& path) = 0;
    virtual void musicSetAudioResynthEnabled(bool enabled) = 0;
    virtual void musicRefreshResynthStatusText() = 0;
    virtual std::string musicAudioResynthStatusText() = 0;
    virtual void musicApplyMasterState(bool active, double masterVolume, double melodyVolume,
                                       double melodyPitch) = 0;

    // Playlist and built-in melody.
    virtual void selectTrack(const std::string& id, bool start) = 0;
    virtual void playNextTrack(bool start) = 0;
    virtual void playPreviousTrack() = 0;
    virtual void stopMelodyTimer() = 0;
    virtual void restartMelodyIfAllowed() = 0;
    virtual bool isMelodyTimerRunning() const = 0;
    virtual void rebuildMusicPlaylist() = 0;
    virtual void saveUserMusicTracks() = 0;
    virtual void refreshTrackDurations(std::vector<TrackDurationJob> jobs) = 0;
    virtual void addMusicFiles(const std::vector<std::filesystem::path>& files) = 0;
    virtual void importSoundFont(const std::filesystem::path& file) = 0;

    // Droplet looper.
    virtual LooperStatus looperStatus() const = 0;
    virtual void looperSetRecording(bool recording) = 0;
    virtual void looperSetPlaying(bool playing) = 0;
    virtual void looperSetQuantize(bool quantize) = 0;
    virtual void looperLoadPreset(std::int64_t preset) = 0;
    virtual void looperUndo() = 0;
    virtual void looperClear() = 0;

    // Screen saver, power, login, focus timer, menus.
    virtual void setScreenSaverActive(bool active) = 0;
    virtual void configureSaverWindows() = 0;
    virtual void updateDisplaySleepAssertion() = 0;
    virtual std::string effectiveQualityTier() const = 0;
    virtual bool isOnBatteryPower() const = 0;
    virtual bool setLaunchAtLogin(bool enabled) = 0;
    virtual bool isLaunchAtLoginEnabled() const = 0;
    // Installs and enables our GNOME Shell extension (on), or disables it; on the service worker.
    virtual void setGnomeShellExtension(bool on) = 0;
    virtual void startFocusTimer(std::int64_t minutes) = 0;
    virtual std::int64_t focusRemainingSeconds() const = 0;
    virtual void refreshStatusMenuState() = 0;
    virtual void installMainMenu() = 0;
    virtual void buildStatusMenu() = 0;

    // Updates, catalogue, crash reports, logs, the kit's texts.
    virtual void checkForUpdates() = 0;
    // Fetches the catalogue and the update manifest, then calls `done` on the main thread.
    virtual void refreshCatalog(std::function<void()> done) = 0;
    virtual void refreshCatalogStatusText() = 0;
    virtual std::vector<RemoteCatalogEntry> upcomingCatalogEntries() const = 0;
    virtual std::string catalogStatusText() const = 0;
    virtual bool automaticUpdateChecks() const = 0;
    virtual void setAutomaticUpdateChecks(bool enabled) = 0;
    virtual bool crashReportingEnabled() const = 0;
    virtual void setCrashReportingEnabled(bool enabled) = 0;
    virtual void openLogsFolder() = 0;
    // The kit's texts in the active language.
    virtual void updateKitStrings() = 0;

    // Open panels: shows one and returns; `chosen` gets the files the user chose (none when the panel
    // was cancelled) on the main thread once it closes, never while another command runs.
    virtual void openPanel(OpenPanelKind kind,
                           std::function<void(std::vector<std::filesystem::path>)> chosen) = 0;

    // The studio.
    virtual bool isStudioRunning() const = 0;
    // Builds the snapshot and sends it while the studio process runs; with `alsoWriteDisk` the disk
    // copy is rewritten in the background too.
    virtual void publishStateIfStudioRunning(bool alsoWriteDisk) = 0;
    virtual void postMusicProgress(const std::string& trackId, bool isPlaying,
                                   const std::string& errorMessage, double positionSeconds,
                                   double durationSeconds) = 0;
    virtual void postFocusRequest(bool pond) = 0;
    virtual void openStudio(bool pond) = 0;
    // Opens the files a second start of the engine was asked to open (theme packs, pictures).
    virtual void applicationOpenURLs(const std::vector<std::filesystem::path>& urls) = 0;
    virtual void quitEngine() = 0;
};
