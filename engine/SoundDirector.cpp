#include "engine/SoundDirector.h"

#include "engine/EngineMainQueue.h"
#include "engine/EngineSettingFields.h"
#include "shared/audio/AudioOutput.h"
#include "shared/audio/MusicPlayerEngine.h"
#include "shared/kit/AppBundle.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <random>

namespace {

constexpr std::size_t kPhraseHistoryLength = 6;
constexpr std::size_t kMaxLoopEvents = 64;

constexpr std::array<std::array<double, 4>, 4> kFallbackDropletNotes{{
    {123.47, 138.59, 164.81, 185.0},
    {185.0, 220.0, 246.94, 277.18},
    {220.0, 246.94, 277.18, 329.63},
    {246.94, 329.63, 369.99, 440.0},
}};

template <typename T> const T& elementModulo(const std::vector<T>& items, std::int64_t index) {
    const auto count = static_cast<std::int64_t>(items.size());
    const std::int64_t r = index % count;
    return items[static_cast<std::size_t>(r < 0 ? r + count : r)];
}

std::optional<double> exactNoteFrequency(const std::optional<std::string>& name) {
    if (!name) {
        return std::nullopt;
    }
    for (const auto& [noteName, hz] : LakeAudioSynth::noteFrequencies()) {
        if (noteName == *name) {
            return hz;
        }
    }
    return std::nullopt;
}

// The drops of the fish and the food: the water drop's voice with a base pitch and weights of their own.
struct DropVariant {
    double baseHz;
    double gainFactor;
    double skimFactor;
};

DropletLoopEvent recordedTap(double time, double nx, double ny, double value, double noteHz) {
    return {time,
            static_cast<float>(std::clamp(nx, 0.05, 0.95)),
            static_cast<float>(std::clamp(ny, 0.06, 0.48)),
            static_cast<float>(std::clamp(value, 0.05, 0.95)),
            noteHz,
            0.85f};
}

std::shared_ptr<LakeAudioSynth> makeSynth(AudioMainQueue& queue, AudioOutputBackend& backend) {
    LakeAudioSynth::Options options;
    options.resourcesDirectory = AppBundle::main().resourcesDirectory;
    options.executablePath = AppBundle::main().executablePath;
    return std::make_shared<LakeAudioSynth>(queue, backend, options);
}

constexpr std::string_view kBuiltinPrefix = "builtin:";

std::size_t randomIndex(std::size_t count) {
    std::random_device source;
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(source);
}

// The ids of every item but `id`, in playlist order.
std::vector<std::string> idsOtherThan(const std::vector<MusicTrackItem>& list, const std::string& id) {
    std::vector<std::string> ids;
    for (const MusicTrackItem& item : list) {
        if (item.id != id) {
            ids.push_back(item.id);
        }
    }
    return ids;
}

// The index of the item with `id`, if any.
std::optional<std::size_t> indexOf(const std::vector<MusicTrackItem>& list, const std::string& id) {
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const MusicTrackItem& item) { return item.id == id; });
    return it == list.end() ? std::nullopt : std::optional(static_cast<std::size_t>(it - list.begin()));
}

std::optional<std::int64_t> builtinIndex(std::string_view id) {
    if (!id.starts_with(kBuiltinPrefix)) {
        return std::nullopt;
    }
    const std::string_view digits = id.substr(id.rfind(':') + 1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

SoundDirector::SoundDirector(EngineState& state, AudioOutputBackend& backend, Host host)
    : state_(state), host_(std::move(host)), audioMainQueue_(std::make_unique<EngineMainQueue>()),
      audioSynth_(makeSynth(*audioMainQueue_, backend)),
      waterDropLooper_(std::make_shared<WaterDropLooper>(*audioMainQueue_)) {}

SoundDirector::~SoundDirector() = default;

void SoundDirector::stateChanged() const {
    if (host_.stateChanged) {
        host_.stateChanged();
    }
}

double SoundDirector::now() const {
    if (host_.clock) {
        return host_.clock();
    }
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// --- Music player ---------------------------------------------------------------------------------

MusicPlayerEngine& SoundDirector::musicPlayer() {
    if (!musicPlayer_) {
        musicPlayer_ = std::make_shared<MusicPlayerEngine>(*audioSynth_, *audioMainQueue_);
    }
    return *musicPlayer_;
}

bool SoundDirector::isMusicPlayerPausedManually() const {
    return musicPlayer_ && musicPlayer_->isPausedManually();
}

bool SoundDirector::isMusicActivelyPlaying() const {
    return musicPlayer_ && musicPlayer_->isActivelyPlaying();
}

void SoundDirector::installMusicPlayerHandlers() {
    MusicPlayerEngine& player = musicPlayer();
    player.setSoundFontPath(state_.musicSoundFontPath);
    player.setAudioResynthEnabled(state_.audioResynthEnabled);
    QPointer<SoundDirector> self(this);
    player.onResynthStatusChanged = [self](const std::string& text) {
        if (self) {
            self->state_.audioResynthSummaryText = text;
            self->stateChanged();
        }
    };
    player.onTrackFinished = [self] {
        if (self) {
            self->handleMusicTrackFinished();
        }
    };
    player.onPlaybackError = [self](const std::string& text) {
        if (self) {
            self->state_.musicErrorMessage = text;
            self->musicPlaybackHalted_ = true;
            self->stateChanged();
        }
    };
}

void SoundDirector::stopAll() {
    stopMelodyTimer();
    if (musicPlayer_) {
        musicPlayer_->stop(true);
    }
}

void SoundDirector::startSelectedTrack(const MusicTrackItem& track, bool play) {
    if (track.kind == MusicTrackKind::builtinSynth) {
        musicPlayer().stop(true);
        return;
    }
    stopMelodyTimer();
    if (play && isMusicPlayerPausedManually()) {
        musicPlayer().stop(true);
    }
    if (soundAllowed() && state_.melodyEnabled && !isMusicPlayerPausedManually()) {
        musicPlayer().play(track, 0);
    }
}

MusicRealtimeSpectrumSample SoundDirector::musicSpectrumSample(int consumer) {
    if (!state_.musicReactiveRipples || !isMusicActivelyPlaying()) {
        return MusicRealtimeSpectrumSample::silent();
    }
    return musicPlayer_->spectrumSample(consumer);
}

// --- The sound policy -----------------------------------------------------------------------------

std::optional<MusicTrackItem> SoundDirector::currentTrackItem() const {
    const std::vector<MusicTrackItem>& list = state_.musicPlaylist;
    const auto it = std::find_if(list.begin(), list.end(), [&](const MusicTrackItem& item) {
        return item.id == state_.currentTrackId;
    });
    if (it != list.end()) {
        return *it;
    }
    if (!list.empty()) {
        return list.front();
    }
    return std::nullopt;
}

bool SoundDirector::isMusicPaused() const {
    const std::optional<MusicTrackItem> track = currentTrackItem();
    if (track && track->kind == MusicTrackKind::builtinSynth) {
        return state_.builtinMelodyPaused;
    }
    return isMusicPlayerPausedManually();
}

bool SoundDirector::sync(std::optional<std::filesystem::path> themeFolder) {
    const bool allowed = soundAllowed();
    const bool paused = isMusicPaused();
    const AudioMixerConfig& mixer = state_.mixerConfig;

    audioSynth_->setActiveThemeFolder(std::move(themeFolder));
    audioSynth_->update(mixer, allowed, state_.rainEnabled);
    MusicPlayerEngine& player = musicPlayer();
    player.applyMasterState(allowed, mixer.masterVolume, mixer.melodyVolume, mixer.melodyPitch);

    if (allowed && state_.melodyEnabled) {
        const std::optional<MusicTrackItem> track = currentTrackItem();
        player.setWaveAudioGateMode(state_.waveDrivesMusic);
        if (track && track->kind == MusicTrackKind::builtinSynth) {
            if (player.isActivelyPlaying() || player.isPausedManually()) {
                player.stop(true);
            }
            if (state_.builtinMelodyPaused) {
                stopMelodyTimer();
            } else if (!melodyTimer_) {
                restartMelodyIfAllowed();
            }
        } else if (track) {
            stopMelodyTimer();
            if (!musicPlaybackHalted_ && !player.isActivelyPlaying() && !player.isPausedManually()) {
                player.play(*track, 0);
            }
        }
    } else {
        stopMelodyTimer();
        player.setWaveAudioGateMode(false);
        if (!state_.melodyEnabled) {
            player.stop(true);
        }
    }
    return allowed && state_.melodyEnabled && !paused && state_.waveDrivesMusic;
}

// --- Scene events ---------------------------------------------------------------------------------

double SoundDirector::fallbackDropletNote(double nx, double ny) {
    const auto cell = [](double fraction, double scale) {
        const double v = std::isfinite(fraction) ? std::floor(scale * fraction) : 0.0;
        return static_cast<std::size_t>(std::clamp(v, 0.0, 3.0));
    };
    return kFallbackDropletNotes[cell(ny, 7)][cell(nx, 4)];
}

std::optional<double> SoundDirector::musicNoteForTap(double nx) const {
    if (!state_.melodyEnabled) {
        return std::nullopt;
    }
    const std::optional<MusicTrackItem> track = currentTrackItem();
    if (!track) {
        return std::nullopt;
    }
    if (track->kind == MusicTrackKind::midiFile ||
        (track->kind == MusicTrackKind::audioFile && state_.audioResynthEnabled)) {
        return musicPlayer_ ? musicPlayer_->currentChordNoteFrequency(nx) : std::nullopt;
    }
    if (track->kind != MusicTrackKind::builtinSynth) {
        return std::nullopt;
    }
    const std::optional<MelodyStep> step = melodyStepAtCursor();
    if (!step) {
        return std::nullopt;
    }
    if (const auto hz = exactNoteFrequency(step->note)) {
        return hz;
    }
    if (const auto hz = exactNoteFrequency(step->bass)) {
        return 2 * *hz;
    }
    return std::nullopt;
}

void SoundDirector::playSceneEventSound(const SceneSimulation::AudioEvent& event, bool leadScreen) {
    if (!soundAllowed()) {
        return;
    }
    const std::string& type = event.type;
    const auto playDrop = [&](DropVariant drop) {
        audioSynth_->playWaterDropVoice(false, drop.baseHz, drop.gainFactor, drop.skimFactor, event.nx);
    };
    if (type == "water") {
        WaterDropLooper& looper = *waterDropLooper_;
        const bool recording = !event.isDrag && looper.isRecording;
        const std::optional<double> note = musicNoteForTap(event.nx);
        audioSynth_->playWaterDrop(event.isDrag, false, event.nx, std::max(event.value, 0.0));
        if (recording && looper.isRecording) {
            const double hz = note.value_or(fallbackDropletNote(event.nx, event.ny));
            if (!looper.isPlaying) {
                looper.isPlaying = true;
                looper.startLoopTimer();
            }
            const double raw = std::clamp(looper.currentLoopTime, 0.0, looper.loopDuration - 0.001);
            double time = raw;
            if (looper.quantizeEnabled) {
                const double grid = looper.loopDuration / 32;
                time = std::round(raw / grid) * grid;
                if (time >= looper.loopDuration) {
                    time = 0;
                }
            }
            if (looper.events.size() >= kMaxLoopEvents) {
                looper.events.erase(looper.events.begin());
            }
            looper.events.push_back(recordedTap(time, event.nx, event.ny, event.value, hz));
            looper.suppressOffsetOnce = time > raw ? std::optional(time) : std::nullopt;
            if (looper.onStateChanged) {
                looper.onStateChanged();
            }
        }
        triggerWaveDrivenMelodyStep(!event.isDrag, event.nx, event.isDrag ? 0.55 : 0.82,
                                    event.isDrag ? 0.55 : 0.14);
    } else if (type == "wave_pulse") {
        if (leadScreen) {
            triggerWaveDrivenMelodyStep(false, event.nx, event.value * 0.65, 1.15);
        }
    } else if (type == "moon") {
        audioSynth_->playCelestialChime(false);
        triggerWaveDrivenMelodyStep(false, event.nx, 0.85, 0.45);
    } else if (type == "skim") {
        audioSynth_->addSkimEnergy(event.value);
    } else if (type == "wind") {
        audioSynth_->playWindChime(false);
    } else if (type == "branch_rustle") {
        audioSynth_->triggerBranchRustle(false, event.nx, event.value);
    } else if (type == "pine_snow_shake") {
        audioSynth_->triggerSnowShake(false, event.nx, event.value);
    } else if (type == "pellet") {
        playDrop({282.5, 0.075, 0.16});
    } else if (type == "koi_gulp") {
        const double s = std::clamp(0.28 + 0.16 * event.value, 0.0, 0.65);
        playDrop({(1 - s) * 125 + 185, 0.075, 0.16});
    } else if (type == "koi_birth") {
        playDrop({266.25, 0.165, 0.26});
    }
}

void SoundDirector::triggerWaveDrivenMelodyStep(bool isStrong, double nx, double strength,
                                                double minInterval) {
    if (!soundAllowed() || !state_.melodyEnabled) {
        return;
    }
    if (isMusicPaused()) {
        return;
    }
    if (!state_.waveDrivesMusic) {
        return;
    }
    const double uptime = now();
    if (uptime - lastWaveTriggeredStepUptime_ < minInterval) {
        return;
    }
    lastWaveTriggeredStepUptime_ = uptime;

    const std::optional<MusicTrackItem> track = currentTrackItem();
    if (!track) {
        return;
    }
    if (track->kind != MusicTrackKind::builtinSynth) {
        musicPlayer().stepByWave(*track, static_cast<float>(std::clamp(strength, 0.35, 0.95)),
                                 static_cast<float>(nx), isStrong);
        return;
    }
    if (!isStrong) {
        return;
    }
    const std::optional<MelodyStep> step = melodyStepAtCursor();
    if (!step) {
        return;
    }
    LakeAudioSynth::MelodyStepRequest request;
    request.note = step->note;
    request.arpSpread = 0.045;
    request.velocity = std::clamp(strength * step->vel * 0.42, 0.22, 0.48);
    request.pan = (nx - 0.5) * 1.05;
    audioSynth_->playMelodyStep(request);
}

void SoundDirector::playLoopDroplet(const DropletLoopEvent& event) {
    if (soundAllowed()) {
        audioSynth_->playLoopDroplet(event.nx, event.depth, event.noteHz, event.velocity);
    }
}

LooperStatus SoundDirector::looperStatus() const {
    const WaterDropLooper& looper = *waterDropLooper_;
    return {looper.isRecording, looper.isPlaying, looper.quantizeEnabled,
            static_cast<std::int64_t>(looper.events.size())};
}

// --- Playlist: the built-in songs, then the user's tracks; selection, next, previous and what
// happens when a track ends. ----------------------------------------------------------------------

void SoundDirector::saveThemeProfile() const {
    if (host_.saveThemeProfile) {
        host_.saveThemeProfile();
    }
}

std::vector<SoundDirector::BuiltinSongEntry>
SoundDirector::builtinSongCatalog(const AppLocaleStrings& strings) {
    return {
        {"builtin:0", std::string(strings.mixer.builtinTrack0Title), "01_moonlight_water_pure.m4a", 283.4},
        {"builtin:1", std::string(strings.mixer.builtinTrack1Title), "02_sakura_nocturne_pure.m4a", 271.3},
        {"builtin:2", std::string(strings.mixer.builtinTrack2Title), "03_canon_lullaby_pure.m4a", 263.0},
    };
}

void SoundDirector::rebuildMusicPlaylist(const std::optional<std::filesystem::path>& resources) {
    const AppLocaleStrings strings =
        AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage());
    std::vector<MusicTrackItem> list;
    if (resources) {
        for (const BuiltinSongEntry& entry : builtinSongCatalog(strings)) {
            const std::filesystem::path file = *resources / "music" / entry.file;
            std::error_code error;
            if (std::filesystem::is_regular_file(file, error)) {
                list.push_back({entry.id, entry.title, MusicTrackKind::audioFile, file.string(), std::nullopt,
                                entry.durationSeconds});
            }
        }
    }
    if (list.empty()) {
        for (std::size_t i = 0; i < songs_.size(); ++i) {
            double beats = 0;
            for (const auto& phrase : songs_[i].phrases) {
                for (const MelodyStep& step : phrase) {
                    beats += step.durBeats;
                }
            }
            const LocaleText base =
                i == 0 ? strings.mixer.builtinTrack0Title : strings.mixer.builtinTrack1Title;
            list.push_back({std::string(kBuiltinPrefix) + std::to_string(i),
                            strings.mixer.builtinSynthSuffix(base), MusicTrackKind::builtinSynth,
                            std::nullopt, std::nullopt, songs_[i].interval * beats});
        }
    }
    for (const MusicTrackItem& track : state_.userMusicTracks) {
        std::error_code error;
        if (track.bookmarkData || (track.filePath && std::filesystem::exists(*track.filePath, error))) {
            list.push_back(track);
        }
    }
    state_.musicPlaylist = std::move(list);

    if (!indexOf(state_.musicPlaylist, state_.currentTrackId) && !state_.musicPlaylist.empty()) {
        state_.currentTrackId = state_.musicPlaylist.front().id;
        saveEngineSetting(state_, EngineSettings::currentTrackId);
    }
}

void SoundDirector::saveUserMusicTracks() {
    saveEngineSetting(state_, EngineSettings::userMusicTracks);
}

void SoundDirector::selectTrack(const std::string& id, bool play) {
    const std::optional<std::size_t> index = indexOf(state_.musicPlaylist, id);
    if (!index) {
        return;
    }
    const MusicTrackItem track = state_.musicPlaylist[*index];
    state_.musicErrorMessage.clear();
    state_.currentTrackId = id;
    saveEngineSetting(state_, EngineSettings::currentTrackId);

    if (const auto song = builtinIndex(id)) {
        state_.currentSongIdx = *song;
        if (track.kind == MusicTrackKind::builtinSynth) {
            restartMelodyAtBeginning();
        }
        saveThemeProfile();
    }
    if (play) {
        musicPlaybackHalted_ = false;
        state_.builtinMelodyPaused = false;
        state_.melodyEnabled = true;
        saveThemeProfile();
        if (!state_.soundEnabled) {
            state_.soundEnabled = true;
            saveEngineSetting(state_, EngineSettings::soundEnabled);
        }
    }
    startSelectedTrack(track, play);
    if (host_.resync) {
        host_.resync();
    }
}

void SoundDirector::playNextTrack(bool play) {
    if (state_.musicPlaylist.empty()) {
        return;
    }
    if (state_.musicRepeatMode == MusicRepeatMode::shuffle && state_.musicPlaylist.size() > 1) {
        const std::vector<std::string> candidates = idsOtherThan(state_.musicPlaylist, state_.currentTrackId);
        if (!candidates.empty()) {
            selectTrack(candidates[randomIndex(candidates.size())], play);
            return;
        }
    }
    const std::size_t count = state_.musicPlaylist.size();
    const std::optional<std::size_t> current = indexOf(state_.musicPlaylist, state_.currentTrackId);
    selectTrack(state_.musicPlaylist[current ? (*current + 1) % count : 1 % count].id, play);
}

void SoundDirector::playPreviousTrack() {
    if (state_.musicPlaylist.empty()) {
        return;
    }
    const std::size_t count = state_.musicPlaylist.size();
    const std::size_t i = indexOf(state_.musicPlaylist, state_.currentTrackId).value_or(0);
    selectTrack(state_.musicPlaylist[(i + count - 1) % count].id, true);
}

void SoundDirector::handleMusicTrackFinished() {
    if (!state_.melodyEnabled || state_.musicPlaylist.empty()) {
        return;
    }
    switch (state_.musicRepeatMode) {
    case MusicRepeatMode::loopAll:
        playNextTrack(false);
        break;
    case MusicRepeatMode::loopOne:
        selectTrack(state_.currentTrackId, false);
        break;
    case MusicRepeatMode::shuffle: {
        if (state_.musicPlaylist.size() == 1) {
            selectTrack(state_.musicPlaylist.front().id, false);
            break;
        }
        const std::vector<std::string> candidates = idsOtherThan(state_.musicPlaylist, state_.currentTrackId);
        if (!candidates.empty()) {
            selectTrack(candidates[randomIndex(candidates.size())], false);
        }
        break;
    }
    }
}

// --- Built-in melody: songs of short phrases played note by note, the next phrase chosen at random
// away from the ones heard last, with breathing rests and small variations. -------------------------

void SoundDirector::restartMelodyAtBeginning() {
    melody_ = MelodyPosition{};
    melody_.recentPhraseHistory = {0};
}

std::optional<MelodyStep> SoundDirector::melodyStepAtCursor() const {
    if (songs_.empty()) {
        return std::nullopt;
    }
    const std::vector<MelodyStep> steps = elementModulo(songs_, state_.currentSongIdx).joinedSteps();
    if (steps.empty()) {
        return std::nullopt;
    }
    return elementModulo(steps, melody_.melodyCursor);
}

double SoundDirector::nextMelodyVariation() {
    melodyVariationRng_ = melodyVariationRng_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(melodyVariationRng_ >> 11) * 0x1.0p-53;
}

void SoundDirector::restartMelodyIfAllowed() {
    stopMelodyTimer();
    if (soundAllowed() && state_.melodyEnabled && !state_.builtinMelodyPaused) {
        startMelodyTimer(0.08);
    }
}

void SoundDirector::stopMelodyTimer() {
    if (melodyTimer_) {
        melodyTimer_->stop();
        melodyTimer_.reset();
    }
}

void SoundDirector::startMelodyTimer(double interval) {
    stopMelodyTimer();
    melodyTimer_ = std::make_unique<QTimer>();
    melodyTimer_->setSingleShot(true);
    melodyTimer_->setTimerType(Qt::PreciseTimer);
    QPointer<SoundDirector> self(this);
    QObject::connect(melodyTimer_.get(), &QTimer::timeout, this, [self] {
        if (self) {
            self->melodyTick();
        }
    });
    melodyTimer_->start(static_cast<int>(std::lround(std::max(interval, 0.08) * 1000)));
}

std::optional<std::chrono::milliseconds> SoundDirector::melodyTimerInterval() const {
    if (!melodyTimer_) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(melodyTimer_->interval());
}

bool SoundDirector::isMelodyTimerRunning() const {
    return melodyTimer_ && melodyTimer_->isActive();
}

void SoundDirector::melodyTick() {
    if (!soundAllowed() || !state_.melodyEnabled || state_.builtinMelodyPaused) {
        stopMelodyTimer();
        return;
    }
    if (songs_.empty()) {
        return;
    }
    const BuiltinAmbientSong& song = elementModulo(songs_, state_.currentSongIdx);
    if (song.phrases.empty()) {
        return;
    }
    const auto phraseCount = static_cast<std::int64_t>(song.phrases.size());
    const auto& phrase = song.phrases[static_cast<std::size_t>(
        std::clamp<std::int64_t>(melody_.currentPhraseIdx, 0, phraseCount - 1))];
    if (phrase.empty()) {
        return;
    }
    const auto stepCount = static_cast<std::int64_t>(phrase.size());
    const std::int64_t stepIndex = std::clamp<std::int64_t>(melody_.stepInPhraseCursor, 0, stepCount - 1);
    const MelodyStep step = phrase[static_cast<std::size_t>(stepIndex)];

    ++melody_.melodyCursor;
    double rest = 0;
    if (stepIndex < stepCount - 1) {
        melody_.stepInPhraseCursor = stepIndex + 1;
    } else {
        melody_.stepInPhraseCursor = 0;
        std::tie(melody_.currentPhraseIdx, rest) = chooseNextPhrase(phraseCount);
    }

    const double a = nextMelodyVariation();
    const double b = nextMelodyVariation();
    const double velocity = step.vel * (0.94 + 0.11 * a);
    const double x = std::clamp(step.nx + (b - 0.5) * 0.06, 0.14, 0.86);

    if (step.note) {
        LakeAudioSynth::MelodyStepRequest request;
        request.note = step.note;
        request.bass = step.bass;
        request.harmony = step.harmony;
        request.grace = step.grace;
        request.arpSpread = step.arpSpread;
        request.velocity = std::min(velocity, 0.95);
        request.pan = (x - 0.5) * 1.1;
        audioSynth_->playMelodyStep(request);

        if (state_.musicReactiveRipples && host_.melodyNotePlayed) {
            host_.melodyNotePlayed(step.bass.has_value(), x, step.ny);
        }
    }

    const double c = nextMelodyVariation();
    const double pitch = std::clamp(state_.mixerConfig.melodyPitch, 0.65, 1.45);
    const double next = rest + (0.95 + 0.11 * c) * song.interval * step.durBeats / pitch;
    startMelodyTimer(std::max(next, 0.16));
}

std::pair<std::int64_t, double> SoundDirector::chooseNextPhrase(std::int64_t n) {
    if (n < 2) {
        return {0, 0};
    }
    std::vector<std::int64_t>& history = melody_.recentPhraseHistory;
    if (history == std::vector<std::int64_t>{0}) {
        history.push_back(1);
        melody_.phrasesSinceBreathRest = 1;
        return {1, 0};
    }
    const std::int64_t window = n == 2 ? 1 : (n <= 4 ? n - 2 : 3);
    const auto recentBegin =
        history.end() - std::min<std::ptrdiff_t>(window, static_cast<std::ptrdiff_t>(history.size()));
    std::vector<std::int64_t> candidates;
    for (std::int64_t i = 0; i < n; ++i) {
        if (std::find(recentBegin, history.end(), i) == history.end()) {
            candidates.push_back(i);
        }
    }
    if (candidates.empty()) {
        for (std::int64_t i = 0; i < n; ++i) {
            candidates.push_back(i);
        }
    }
    const auto count = static_cast<std::int64_t>(candidates.size());
    const auto drawn = static_cast<std::int64_t>(static_cast<double>(count) * nextMelodyVariation());
    const std::int64_t pick = candidates[static_cast<std::size_t>(std::min(count - 1, drawn))];

    history.push_back(pick);
    if (history.size() > kPhraseHistoryLength) {
        history.erase(history.begin(), history.end() - kPhraseHistoryLength);
    }
    ++melody_.phrasesSinceBreathRest;
    if (melody_.phrasesSinceBreathRest == 1) {
        return {pick, 0};
    }
    if (melody_.phrasesSinceBreathRest == 2 && nextMelodyVariation() >= 0.62) {
        return {pick, 0};
    }
    melody_.phrasesSinceBreathRest = 0;
    return {pick, 2.6 + 2.6 * nextMelodyVariation()};
}
