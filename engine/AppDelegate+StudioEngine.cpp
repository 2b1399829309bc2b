#include "engine/AppDelegate.h"
#include "engine/EngineSettingFields.h"

#include "engine/BackdropMode.h"
#include "engine/DroppedFiles.h"
#include "engine/EngineSettings.h"
#include "engine/MusicTrackLookup.h"
#include "engine/SoundDirector.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "shared/audio/LakeAudioSynth.h"
#include "shared/audio/MusicPlayerEngine.h"
#include "shared/kit/AppUpdater.h"
#include "shared/kit/CrashReporter.h"
#include "shared/kit/Orvanta.h"
#include "shared/kit/SharedOrvantaConfig.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"
#include "shared/stage/MetalStageController.h"
#include "shared/stage/StageDisplayLink.h"
#include "shared/themes/CatalogAndUpdateManager.h"
#include "shared/themes/CustomBackdropPhotos.h"
#include "shared/themes/ThemeProfiles.h"

#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>

// What the studio's commands and the state snapshot reach of the engine. Operations whose owner is not
// built yet (the music player, the looper) keep the studio's switches and do what the engine can.

namespace fs = std::filesystem;

namespace {

// One live stage as the commands see it.
class MetalStudioStage final : public StudioStage {
public:
    explicit MetalStudioStage(const std::shared_ptr<MetalStageController>& stage) : stage_(stage) {}
    bool isFor(const MetalStageController* stage) const { return stage_.lock().get() == stage; }
    bool expired() const { return stage_.expired(); }

    int screenIndex() const override { return stage().screenIndex; }
    bool isPrimary() const override { return stage().isPrimary; }
    SceneSimulation& simulation() override { return *stage().simulation; }
    SceneFloat2 viewSize() const override { return stage().pondStage().viewSize(); }
    void setDesktopClockShown(bool shown) override {
        stage().showClockInDesktop = shown;
        stage().updateClock(true);
    }
    void showBanner(const std::string& text, double durationSeconds) override {
        stage().showBanner(text, durationSeconds);
    }
    void setPhotoFraming(float horizonUv, float focalX) override {
        stage().setPhotoFraming(horizonUv, focalX);
    }
    void setQualityTier(const std::string& tier, bool lowPowerPace) override {
        stage().setQualityTier(tier, lowPowerPace);
    }
    double preferredFramesPerSecond() const override {
        return stage().displayLink ? stage().displayLink->preferredFrameRateRange().preferred : 0;
    }
    std::uint64_t framesSubmitted() const override { return stage().framesSubmitted; }

private:
    MetalStageController& stage() const { return *stage_.lock(); }
    std::weak_ptr<MetalStageController> stage_;
};

// The copy's name in a store folder: the source's name, with " 2", " 3" … before the extension while
// that name holds another file, so no import overwrites another one's copy.
fs::path uniqueCopyTarget(const fs::path& folder, const fs::path& source) {
    const std::string stem = source.stem().string();
    const std::string extension = source.extension().string();
    std::error_code error;
    fs::path target = folder / source.filename();
    for (int n = 2; fs::exists(fs::symlink_status(target, error)); ++n) {
        if (custom_backdrop_photos::isSameFile(target, source)) {
            break;
        }
        target = folder / (stem + " " + std::to_string(n) + extension);
    }
    return target;
}

// Copies a file into the support folder's `folderName`; the copy's path, none when it fails.
std::optional<fs::path> copyIntoSupportFolder(const fs::path& source, std::string_view folderName) {
    const fs::path folder = platform::supportDirectory() / folderName;
    if (!platform::ensurePrivateDirectory(folder)) {
        return std::nullopt;
    }
    std::error_code error;
    if (!fs::is_regular_file(source, error)) {
        return std::nullopt;
    }
    if (fs::weakly_canonical(source.parent_path(), error) == fs::weakly_canonical(folder, error)) {
        return source;
    }
    const fs::path target = uniqueCopyTarget(folder, source);
    if (custom_backdrop_photos::isSameFile(target, source)) {
        return target;
    }
    // Music and sound fonts of up to 2 GiB.
    if (!platform::copyFileAtomically(source, target, 2ull << 30)) {
        return std::nullopt;
    }
    return target;
}

} // namespace

EngineState& AppDelegate::state() {
    return *this;
}

const EngineState& AppDelegate::state() const {
    return *this;
}

std::vector<StudioStage*> AppDelegate::studioStages() {
    std::erase_if(studioStageAdapters, [](const std::unique_ptr<StudioStage>& adapter) {
        return static_cast<const MetalStudioStage&>(*adapter).expired();
    });
    std::vector<StudioStage*> out;
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        auto found =
            std::find_if(studioStageAdapters.begin(), studioStageAdapters.end(), [&](const auto& adapter) {
                return static_cast<const MetalStudioStage&>(*adapter).isFor(stage.get());
            });
        if (found == studioStageAdapters.end()) {
            studioStageAdapters.push_back(std::make_unique<MetalStudioStage>(stage));
            found = std::prev(studioStageAdapters.end());
        }
        out.push_back(found->get());
    }
    return out;
}

void AppDelegate::reapplySettingsToStages() {
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        applySettings(*stage, false);
    }
}

std::optional<std::pair<double, double>> AppDelegate::mouseLocation() const {
    if (!qGuiApp) {
        return std::nullopt;
    }
    const QPoint point = QCursor::pos();
    return std::pair<double, double>(point.x(), point.y());
}

ThemeSavedProfile AppDelegate::defaultThemeProfile(const std::string& themeId) const {
    const ThemeCartridge* theme = findAvailableTheme(availableThemes, themeId);
    return ThemeProfiles::themeDefaults(themeId, theme);
}

// --- Sound ----------------------------------------------------------------------------------------

void AppDelegate::updateSynth(const AudioMixerConfig& mixer, bool masterOn, bool visualRain) {
    sound->audioSynth().update(mixer, masterOn, visualRain);
}

void AppDelegate::previewRainSound() {
    sound->audioSynth().previewRainSound();
}

void AppDelegate::playMelodyStep(const LakeAudioSynth::MelodyStepRequest& step) {
    sound->audioSynth().playMelodyStep(step);
}

void AppDelegate::playWaterDrop(bool isDrag, bool force, double nx, double strength) {
    sound->audioSynth().playWaterDrop(isDrag, force, nx, strength);
}

void AppDelegate::triggerSnowShake(bool force, double nx, double strength) {
    sound->audioSynth().triggerSnowShake(force, nx, strength);
}

void AppDelegate::playCelestialChime(bool force) {
    sound->audioSynth().playCelestialChime(force);
}

void AppDelegate::playWindChime(bool force) {
    sound->audioSynth().playWindChime(force);
}

// --- Music player ---------------------------------------------------------------------------------

bool AppDelegate::musicIsPausedManually() {
    return sound->isMusicPlayerPausedManually();
}

bool AppDelegate::musicIsActivelyPlaying() {
    return sound->isMusicActivelyPlaying();
}

void AppDelegate::musicPause() {
    sound->musicPlayer().pause();
}

void AppDelegate::musicResume() {
    sound->musicPlayer().resume();
}

void AppDelegate::musicPlay(const MusicTrackItem& track, double fromSeconds) {
    sound->musicPlayer().play(track, fromSeconds);
}

void AppDelegate::musicStop(bool clearTrack) {
    sound->musicPlayer().stop(clearTrack);
}

void AppDelegate::musicSeek(double seconds) {
    sound->musicPlayer().seek(seconds);
}

double AppDelegate::musicPlaybackPosition() {
    return sound->musicPlayer().playbackPosition();
}

double AppDelegate::musicTrackDuration() {
    return sound->musicPlayer().trackDuration();
}

void AppDelegate::musicSetSoundFontPath(const std::string& path) {
    sound->musicPlayer().setSoundFontPath(path);
}

void AppDelegate::musicSetAudioResynthEnabled(bool enabled) {
    sound->musicPlayer().setAudioResynthEnabled(enabled);
}

void AppDelegate::musicRefreshResynthStatusText() {
    sound->musicPlayer().refreshResynthStatusText();
}

std::string AppDelegate::musicAudioResynthStatusText() {
    return sound->musicPlayer().resynthStatusText();
}

void AppDelegate::musicApplyMasterState(bool active, double masterVolume, double melodyVolume,
                                        double melodyPitch) {
    sound->musicPlayer().applyMasterState(active, masterVolume, melodyVolume, melodyPitch);
}

// --- Playlist -------------------------------------------------------------------------------------

bool AppDelegate::isMelodyTimerRunning() const {
    return sound->isMelodyTimerRunning();
}

void AppDelegate::refreshTrackDurations(std::vector<TrackDurationJob> jobs) {
    if (jobs.empty()) {
        return;
    }
    // The lists are saved, rebuilt and published once, after the last file was measured.
    auto remaining = std::make_shared<std::size_t>(jobs.size());
    QPointer<AppDelegate> self(this);
    for (const TrackDurationJob& job : jobs) {
        sound->musicPlayer().loadTrackDuration(job.file, job.kind,
                                               [self, remaining, id = job.trackId](double seconds) {
                                                   if (!self) {
                                                       return;
                                                   }
                                                   for (MusicTrackItem& track : self->userMusicTracks) {
                                                       if (track.id == id && seconds > 0) {
                                                           track.durationSeconds = seconds;
                                                       }
                                                   }
                                                   if (--*remaining == 0) {
                                                       self->saveUserMusicTracks();
                                                       self->rebuildMusicPlaylist();
                                                       self->publishStateIfStudioRunning();
                                                   }
                                               });
    }
}

void AppDelegate::addMusicFiles(const std::vector<fs::path>& files) {
    std::optional<std::string> chosen;
    for (const fs::path& file : files) {
        const std::optional<fs::path> copy = copyIntoSupportFolder(file, "UserMusic");
        if (!copy) {
            continue;
        }
        if (const auto existing = findMusicTrack(copy->string(), userMusicTracks)) {
            chosen = chosen.value_or(existing->id);
            continue;
        }
        MusicTrackItem track = makeUserTrackItems({copy->string()}).front();
        track.title = platform::nfc(file.stem().string());
        track.filePath = standardizedPath(copy->string());
        userMusicTracks.push_back(track);
        chosen = chosen.value_or(track.id);
    }
    saveUserMusicTracks();
    rebuildMusicPlaylist();
    if (chosen) {
        selectTrack(*chosen, true);
    } else {
        publishStateIfStudioRunning();
    }
}

void AppDelegate::importSoundFont(const fs::path& file) {
    const std::optional<fs::path> copy = copyIntoSupportFolder(file, "SoundFonts");
    if (copy) {
        musicSoundFontPath = copy->string();
        saveEngineSetting(*this, EngineSettings::musicSoundFontPath);
        musicSetSoundFontPath(musicSoundFontPath);
    }
    publishStateIfStudioRunning();
}

// --- Looper ---------------------------------------------------------------------------------------

LooperStatus AppDelegate::looperStatus() const {
    return sound->looperStatus();
}

void AppDelegate::looperSetRecording(bool recording) {
    sound->waterDropLooper().setRecording(recording);
}

void AppDelegate::looperSetPlaying(bool playing) {
    sound->waterDropLooper().setPlaying(playing);
}

void AppDelegate::looperSetQuantize(bool quantize) {
    sound->waterDropLooper().quantizeEnabled = quantize;
}

void AppDelegate::looperLoadPreset(std::int64_t preset) {
    // Odd numbers are the rain pattern, even ones the waltz.
    sound->waterDropLooper().loadPreset(preset % 2 == 0);
}

void AppDelegate::looperUndo() {
    sound->waterDropLooper().undoLastEvent();
}

void AppDelegate::looperClear() {
    sound->waterDropLooper().clear();
}

// --- Updates, catalogue, crash reports, logs -----------------------------------------------------

void AppDelegate::checkForUpdates() {
    AppUpdater::shared().checkForUpdates();
}

void AppDelegate::refreshCatalog(std::function<void()> done) {
    QPointer<AppDelegate> self(this);
    CatalogAndUpdateManager::shared().refresh([self, done = std::move(done)] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, done] {
                if (self && done) {
                    done();
                }
            },
            Qt::QueuedConnection);
    });
}

void AppDelegate::refreshCatalogStatusText() {
    CatalogAndUpdateManager::shared().refreshStatusText();
}

std::vector<RemoteCatalogEntry> AppDelegate::upcomingCatalogEntries() const {
    return CatalogAndUpdateManager::shared().upcomingCatalogEntries();
}

std::string AppDelegate::catalogStatusText() const {
    return CatalogAndUpdateManager::shared().lastCheckedStatus();
}

bool AppDelegate::automaticUpdateChecks() const {
    return AppUpdater::shared().automaticallyChecksForUpdates();
}

void AppDelegate::setAutomaticUpdateChecks(bool enabled) {
    AppUpdater::shared().setAutomaticallyChecksForUpdates(enabled);
}

bool AppDelegate::crashReportingEnabled() const {
    return CrashReporter::shared().isReportingEnabled();
}

void AppDelegate::setCrashReportingEnabled(bool enabled) {
    CrashReporter::shared().setReportingEnabled(enabled);
}

void AppDelegate::openLogsFolder() {
    if (Orvanta::isRunningTests() || !qGuiApp) {
        return;
    }
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QString::fromStdString(Orvanta::logsDirectoryURL().string())));
}

void AppDelegate::updateKitStrings() {
    Orvanta::updateStrings(localizedOrvantaStrings("Nimbrel", AppLocalization::shared().activeLanguage()));
}

// --- Open panels ----------------------------------------------------------------------------------

void AppDelegate::openPanel(OpenPanelKind kind, std::function<void(std::vector<fs::path>)> chosen) {
    const AppLocaleStrings strings =
        AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage());
    switch (kind) {
    case OpenPanelKind::photo:
        presentFilePanel({std::string(strings.toast.panelSelectPhotoForDisplay),
                          true,
                          false,
                          {"*.jpg", "*.jpeg", "*.png", "*.heic", "*.heif", "*.webp", "*.tif", "*.tiff"},
                          std::string(strings.toast.panelFilterImages)},
                         std::move(chosen));
        return;
    case OpenPanelKind::soundFont:
        presentFilePanel({std::string(strings.toast.panelSelectSoundFont),
                          true,
                          false,
                          {"*.sf2", "*.dls"},
                          std::string(strings.toast.panelFilterSoundFonts)},
                         std::move(chosen));
        return;
    case OpenPanelKind::music:
        break;
    }
    // Several files at once.
    FilePanelRequest music{
        std::string(strings.toast.panelSelectMusicOrMidi),
        true,
        false,
        {"*.mp3", "*.wav", "*.aiff", "*.aif", "*.m4a", "*.aac", "*.flac", "*.mid", "*.midi", "*.caf"}};
    music.multipleFiles = true;
    music.filterName = std::string(strings.toast.panelFilterMusic);
    presentFilePanel(music, std::move(chosen));
}
