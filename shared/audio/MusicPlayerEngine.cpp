// The music player's graph on the synthesizer's engine, volume and rate, the sound bank, the track's
// file, the start of audio and MIDI files, stop, and the analysis tap. Main thread.
#include "shared/audio/MusicPlayerEngine.h"
#include "platform/WorkQueue.h"

#include "shared/audio/AudioFileDecoder.h"
#include "shared/audio/LakeAudioSynth.h"
#include "shared/audio/MidiInstrument.h"
#include "shared/audio/MusicRenderNode.h"
#include "shared/audio/StandardMidiFile.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"
#include "shared/records/AudioMixerConfig.h"

#include "platform/Files.h"

#include <algorithm>
#include <chrono>
#include <cmath>

struct MusicPlayerEngine::Worker {
    std::thread thread;
    std::atomic<bool> finished{false};
    std::atomic<bool> cancelled{false};
};

struct MusicPlayerEngine::AudioOpenResult {
    PlaybackToken token = 0;
    std::string error; // empty on success
    double durationSeconds = 0;
    double startSeconds = 0;
    std::shared_ptr<MusicFileStream> stream;
};

struct MusicPlayerEngine::MidiLoadResult {
    PlaybackToken token = 0;
    double requestedStart = 0;
    ParsedMidi parsed;
    std::shared_ptr<const MidiSequence> sequence; // none when the file could not be loaded
    std::string loadError;
};

namespace {

constexpr double kTapBufferFrames = 1024;
constexpr std::int64_t kDecodeChunkFrames = 4096;

double clampLevel(double v, double lo, double hi) {
    // A value at or above the upper bound, or not a number, takes the upper bound.
    if (std::isnan(v) || v >= hi) {
        return hi;
    }
    return std::max(v, lo);
}

double clampRate(double pitch) {
    return std::isnan(pitch) ? 1.0 : std::clamp(pitch, 0.6, 1.6);
}

bool fileExists(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

// The events of a MIDI file for the sequencer, in seconds.
std::shared_ptr<const MidiSequence> sequenceOf(const StandardMidiFile& file) {
    auto sequence = std::make_shared<MidiSequence>();
    sequence->events.reserve(file.events.size());
    for (const StandardMidiFile::Event& e : file.events) {
        sequence->events.push_back({file.seconds(e.tick), e.status, e.data1, e.data2});
    }
    sequence->lengthSeconds = file.durationSeconds();
    return sequence;
}

} // namespace

std::vector<std::filesystem::path> MusicPlayerEngine::defaultSystemSoundBanks() {
    // The larger General MIDI font where it is installed, then the system's choice, then the small one.
    return {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
            "/usr/share/sounds/sf2/TimGM6mb.sf2"};
}

MusicPlayerEngine::MusicPlayerEngine(LakeAudioSynth& synth, AudioMainQueue& mainQueue)
    : MusicPlayerEngine(synth, mainQueue, Options{}) {}

MusicPlayerEngine::MusicPlayerEngine(LakeAudioSynth& synth, AudioMainQueue& mainQueue, Options options)
    : synth_(synth), mainQueue_(mainQueue), options_(std::move(options)),
      tapRing_(std::make_unique<MusicTapRing>(16384)) {
    std::weak_ptr<int> alive = lifeToken_;
    synth_.onEngineWillStop = [this, alive] {
        if (mainQueue_.isMainThread() && alive.lock()) {
            handleEngineWillStop();
        }
    };
    synth_.onEngineDidInvalidate = [this, alive] {
        if (mainQueue_.isMainThread()) {
            if (alive.lock()) {
                teardownGraph();
            }
        } else {
            postWeakly(0, [](MusicPlayerEngine& self) { self.teardownGraph(); });
        }
    };
    synth_.onEngineReconfigured = [this, alive] {
        if (mainQueue_.isMainThread()) {
            if (alive.lock()) {
                handleEngineReconfigured();
            }
        } else {
            postWeakly(0, [](MusicPlayerEngine& self) { self.handleEngineReconfigured(); });
        }
    };
    tapThread_ = std::thread([this] { tapThreadRun(); });
}

MusicPlayerEngine::~MusicPlayerEngine() {
    lifeToken_.reset();
    invalidate(midiPollTimer_);
    invalidate(resynthPollTimer_);
    invalidate(waveGateDecayTimer_);
    tapThreadStopping_.store(true);
    tapThread_.join();
    {
        std::lock_guard guard(workersLock_);
        for (auto& w : workers_) {
            w->cancelled.store(true);
        }
    }
    if (node_) {
        node_->schedule(nullptr);
    }
    for (auto& w : workers_) {
        w->thread.join();
    }
    teardownGraph();
    synth_.onEngineWillStop = nullptr;
    synth_.onEngineDidInvalidate = nullptr;
    synth_.onEngineReconfigured = nullptr;
}

// ---- small helpers ----

double MusicPlayerEngine::uptime() const {
    if (options_.uptime) {
        return options_.uptime();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

AppLanguage MusicPlayerEngine::language() const {
    return options_.language ? options_.language() : AppLocalization::shared().activeLanguage();
}

void MusicPlayerEngine::reportError(const std::string& text) {
    if (onPlaybackError) {
        onPlaybackError(text);
    }
}

AudioMainQueue::TaskId MusicPlayerEngine::postWeakly(double delaySeconds,
                                                     std::function<void(MusicPlayerEngine&)> task) {
    std::weak_ptr<int> alive = lifeToken_;
    return mainQueue_.postAfter(delaySeconds, [this, alive, task = std::move(task)]() mutable {
        if (alive.lock()) {
            task(*this);
        }
    });
}

void MusicPlayerEngine::armTimer(TimerSlot slot, double interval,
                                 std::function<void(MusicPlayerEngine&)> tick) {
    this->*slot = postWeakly(interval, [slot, interval, tick](MusicPlayerEngine& self) {
        // Armed again before the work runs, so the work may invalidate its own timer.
        self.armTimer(slot, interval, tick);
        tick(self);
    });
}

void MusicPlayerEngine::invalidate(AudioMainQueue::TaskId& timer) {
    if (timer != 0) {
        mainQueue_.cancel(timer);
        timer = 0;
    }
}

void MusicPlayerEngine::renewToken() {
    playbackToken_ = ++nextToken_;
}

void MusicPlayerEngine::setTapPosition(double seconds, bool advancing) {
    std::lock_guard guard(energyLock);
    tapTrackedPositionSeconds = seconds;
    tapShouldAdvancePosition = advancing;
}

bool MusicPlayerEngine::isMidi() const {
    return currentTrack_ && currentTrack_->kind == MusicTrackKind::midiFile;
}

bool MusicPlayerEngine::isAudio() const {
    return currentTrack_ && currentTrack_->kind == MusicTrackKind::audioFile;
}

bool MusicPlayerEngine::isUserAudio() const {
    return isAudio() && !currentTrack_->id.starts_with("builtin:");
}

double MusicPlayerEngine::clampToDuration(double seconds) const {
    if (std::isnan(seconds) || seconds < 0) {
        return 0;
    }
    return trackDuration_ > 0 ? std::min(seconds, trackDuration_) : seconds;
}

// ---- workers ----

void MusicPlayerEngine::launchWorker(std::function<void(Worker&)> job) {
    reapWorkers();
    auto worker = std::make_unique<Worker>();
    Worker* w = worker.get();
    {
        std::lock_guard guard(workersLock_);
        workers_.push_back(std::move(worker));
    }
    w->thread = std::thread([w, job = std::move(job)] {
        platform::nameCurrentThread("MusicWorker");
        job(*w);
        w->finished.store(true);
    });
}

void MusicPlayerEngine::reapWorkers() {
    std::vector<std::unique_ptr<Worker>> done;
    {
        std::lock_guard guard(workersLock_);
        auto split = std::stable_partition(workers_.begin(), workers_.end(),
                                           [](const auto& w) { return !w->finished.load(); });
        std::move(split, workers_.end(), std::back_inserter(done));
        workers_.erase(split, workers_.end());
    }
    for (auto& w : done) {
        w->thread.join();
    }
}

// ---- graph ----

bool MusicPlayerEngine::audioGraphUsable(std::uint64_t engine) const {
    return graphAttached_ && node_ && graphEngine_ == engine && synth_.engineIdentity() == engine;
}

bool MusicPlayerEngine::graphEngineRunning() const {
    return node_ && graphEngine_ != 0 && synth_.isEngineRunning() && synth_.engineIdentity() == graphEngine_;
}

bool MusicPlayerEngine::buildGraph(AudioGraph* graph, std::uint64_t engine, double rate) {
    if (!audioGraphUsable(engine)) {
        teardownGraph();
        if (graph == nullptr) {
            return false;
        }
        node_ = std::make_unique<MusicRenderNode>(rate);
        graph_ = graph;
        graph_->setMusicSource(node_.get());
        graphEngine_ = engine;
        graphAttached_ = true;
        applyVolumeAndRate();
    }
    if (isMidi() && !midiGraphAttached_ && node_) {
        midiGraphAttached_ = true;
        loadSoundFont(soundFontPath_);
    }
    return true;
}

void MusicPlayerEngine::teardownGraph() {
    removeAnalysisTap();
    invalidate(midiPollTimer_);
    invalidate(resynthPollTimer_);
    graphAttached_ = false;
    midiGraphAttached_ = false;
    ++instrumentRequest_; // a bank still loading is for the old graph
    if (node_) {
        node_->schedule(nullptr);
        if (graph_ != nullptr) {
            graph_->setMusicSource(nullptr);
        }
    }
    node_.reset();
    graph_ = nullptr;
    graphEngine_ = 0;
    instrument_.reset();
    currentAudioFile_.reset();
    currentAudioFilePending_ = false;
}

bool MusicPlayerEngine::synthVoicesMusic() const {
    if (isMidi()) {
        return soundFontPath_.empty();
    }
    return isUserAudio() && audioResynthEnabled_ && !inResynthFallback();
}

void MusicPlayerEngine::applyVolumeAndRate() {
    const float gate = waveAudioGateMode_ && isAudio() ? waveAudioEnvelope_ : 1.0f;
    float volume = 0;
    float compensation = 1;
    if (lastMasterActive_) {
        if (synthVoicesMusic()) {
            const double m = clampLevel(lastMasterVolume_, 0.12, kMasterVolumeSoundRange.maximum);
            const double v = clampLevel(lastMelodyVolume_, 0.12, 1.6);
            volume = 0.0001f;
            compensation = static_cast<float>(gate * v * m / 0.0001);
        } else {
            const double m = clampLevel(lastMasterVolume_, kMasterVolumeSoundRange.minimum,
                                        kMasterVolumeSoundRange.maximum);
            const double v = clampLevel(lastMelodyVolume_, 0, 1.6);
            volume = static_cast<float>(gate * v * m);
        }
    }
    const double rate = clampRate(lastMelodyPitch_);
    if (node_) {
        node_->setOutputVolume(volume);
        node_->setVarispeedRate(static_cast<float>(rate));
        node_->setSequencerRate(static_cast<float>(rate));
    }
    std::lock_guard guard(energyLock);
    cachedMelodyPitchForTap = rate;
    cachedTapGainCompensation = compensation;
}

// ---- sound bank ----

void MusicPlayerEngine::setSoundFontPath(std::string path) {
    soundFontPath_ = std::move(path);
    if (midiGraphAttached_) {
        loadSoundFont(soundFontPath_);
    }
}

void MusicPlayerEngine::loadSoundFont(const std::string& path) {
    if (!midiGraphAttached_ || !node_) {
        return;
    }
    const std::uint64_t request = ++instrumentRequest_;
    const double rate = node_->outputRate();
    const std::vector<std::filesystem::path> banks = options_.systemSoundBanks;
    ++pendingLoads_;
    std::weak_ptr<int> alive = lifeToken_;
    launchWorker([this, alive, request, rate, path, banks](Worker&) {
        std::optional<std::filesystem::path> bank;
        if (!path.empty() && fileExists(path)) {
            bank = path;
        } else {
            for (const auto& candidate : banks) {
                if (fileExists(candidate)) {
                    bank = candidate;
                    break;
                }
            }
        }
        std::shared_ptr<MidiInstrument> instrument;
        std::int32_t status = 0;
        if (bank) {
            MidiInstrument::LoadResult loaded = MidiInstrument::load(*bank, rate);
            instrument = std::move(loaded.instrument);
            status = loaded.status;
        }
        const bool found = bank.has_value();
        mainQueue_.postAfter(0, [this, alive, request, instrument, status, found] {
            if (!alive.lock()) {
                return;
            }
            --pendingLoads_;
            if (request != instrumentRequest_ || !node_) {
                return;
            }
            if (instrument) {
                instrument_ = instrument;
                node_->setInstrument(instrument);
            } else if (found) {
                reportError(AppLocaleStrings::forLanguage(language()).system.errSoundFontLoadFailed(status));
            }
        });
    });
}

// ---- the track's file ----

std::optional<std::filesystem::path> MusicPlayerEngine::resolveTrackURL(const MusicTrackItem& track) const {
    // A bookmark on this system is the file's absolute path; the user's files need no scoped access.
    if (track.bookmarkData && !track.bookmarkData->empty()) {
        const std::filesystem::path p(*track.bookmarkData);
        if (p.is_absolute() && fileExists(p)) {
            return p;
        }
    }
    if (track.filePath && !track.filePath->empty() && fileExists(*track.filePath)) {
        return std::filesystem::path(*track.filePath);
    }
    return std::nullopt;
}

// ---- play and stop ----

void MusicPlayerEngine::stopPlayerAndSequencer() {
    if (node_) {
        node_->schedule(nullptr);
        node_->stopSequencer();
    }
    currentAudioFilePending_ = false;
}

void MusicPlayerEngine::play(const MusicTrackItem& track, double fromSeconds) {
    if (track.kind == MusicTrackKind::builtinSynth) {
        stop(false);
        currentTrack_ = track;
        return;
    }
    const auto url = resolveTrackURL(track);
    if (!url) {
        stop(false);
        currentTrack_ = track;
        reportError(AppLocaleStrings::forLanguage(language()).system.errMusicFileUnreadable(track.title));
        return;
    }
    renewToken();
    lastDispatchedFinishToken_.reset();
    isReconfiguringEngine_ = false;
    invalidate(midiPollTimer_);
    invalidate(resynthPollTimer_);
    stopPlayerAndSequencer();
    removeAnalysisTap();
    currentAudioFile_.reset();

    if (!(currentTrack_ && currentTrack_->id == track.id && trackDuration_ > 0)) {
        trackDuration_ = std::max(track.durationSeconds, 0.0);
    }
    currentTrack_ = track;
    const double s = clampToDuration(fromSeconds);

    auto format = synth_.musicEngineAndFormat();
    if (!format) {
        teardownGraph();
        isPlayingState_ = true;
        isPausedManually_ = false;
        isPausedByMasterOff_ = !lastMasterActive_;
        seekOffsetSeconds_ = lastKnownPlaybackPosition_ = pausedMidiPosition_ = s;
        pausedPositionSnapshot_ = lastMasterActive_ ? std::nullopt : std::optional<double>(s);
        setTapPosition(s, false);
        synth_.setRealMusicActive(lastMasterActive_);
        return;
    }
    buildGraph(format->graph, format->engine, format->sampleRate);
    isPausedManually_ = false;
    synth_.setRealMusicActive(lastMasterActive_);
    if (lastMasterActive_ && !synth_.isEngineRunning()) {
        teardownGraph();
        isPlayingState_ = true;
        isPausedManually_ = false;
        isPausedByMasterOff_ = false;
        seekOffsetSeconds_ = lastKnownPlaybackPosition_ = pausedMidiPosition_ = s;
        pausedPositionSnapshot_.reset();
        setTapPosition(s, false);
        return;
    }
    renewToken();
    if (track.kind == MusicTrackKind::audioFile) {
        startAudioFile(*url, playbackToken_, s);
    } else {
        startMidiFile(*url, playbackToken_, s);
    }
}

void MusicPlayerEngine::stop(bool clearTrack) {
    renewToken();
    isReconfiguringEngine_ = false;
    invalidate(midiPollTimer_);
    invalidate(resynthPollTimer_);
    invalidate(waveGateDecayTimer_);
    stopPlayerAndSequencer();
    removeAnalysisTap();
    isPlayingState_ = isPausedManually_ = isPausedByMasterOff_ = false;
    seekOffsetSeconds_ = 0;
    pausedPositionSnapshot_.reset();
    lastKnownPlaybackPosition_ = 0;
    pausedMidiPosition_ = 0;
    currentAudioFile_.reset();
    setTapPosition(0, false);
    if (clearTrack) {
        currentTrack_.reset();
        trackDuration_ = 0;
    }
    synth_.setRealMusicActive(false);
}

// ---- audio files ----

void MusicPlayerEngine::startAudioFile(const std::filesystem::path& url, PlaybackToken token, double from) {
    if (!node_ || !graphAttached_ || synth_.engineIdentity() != graphEngine_) {
        return;
    }
    // The file opens on a worker; until it answers the track counts as started at `from`.
    seekOffsetSeconds_ = from;
    pausedPositionSnapshot_ = lastMasterActive_ ? std::nullopt : std::optional<double>(from);
    lastKnownPlaybackPosition_ = from;
    isPlayingState_ = true;
    isPausedManually_ = false;
    isPausedByMasterOff_ = !lastMasterActive_;
    setTapPosition(from, false);
    currentAudioFilePending_ = true;
    ++pendingLoads_;
    std::weak_ptr<int> alive = lifeToken_;
    launchWorker([this, alive, url, token, from](Worker& worker) {
        const auto strings = [this] { return AppLocaleStrings::forLanguage(language()).system; };
        auto post = [this, alive](AudioOpenResult result) {
            mainQueue_.postAfter(0, [this, alive, result = std::move(result)] {
                if (!alive.lock()) {
                    return;
                }
                --pendingLoads_;
                if (result.token == playbackToken_) {
                    finishAudioStart(result);
                }
            });
        };
        AudioOpenResult result;
        result.token = token;
        std::unique_ptr<AudioFileDecoder> decoder = AudioFileDecoder::open(url);
        if (!decoder) {
            result.error = strings().errAudioPlaybackFailed("the file could not be opened as audio");
            post(std::move(result));
            return;
        }
        const AudioFileDecoder::Info info = decoder->info();
        if (info.channels <= 0 || !(info.sampleRate > 0)) {
            result.error = std::string(strings().errUnsupportedAudioFormat);
            post(std::move(result));
            return;
        }
        std::int64_t length = info.announcedFrames;
        if (length <= 0) {
            // The container does not say: count the frames once.
            std::vector<float> l;
            std::vector<float> r;
            for (std::int64_t got = 1; got > 0 && !worker.cancelled.load();) {
                l.clear();
                r.clear();
                got = decoder->read(65536, l, r);
                length += got;
            }
            decoder = AudioFileDecoder::open(url);
        }
        if (length < 1 || !decoder) {
            result.error = std::string(strings().errEmptyAudioFile);
            post(std::move(result));
            return;
        }
        const double duration = static_cast<double>(length) / info.sampleRate;
        const double s = std::clamp(from, 0.0, std::max(duration - 0.05, 0.0));
        const auto startFrame = static_cast<std::int64_t>(info.sampleRate * s);
        if (length - startFrame <= 0 || !decoder->skipToFrame(startFrame)) {
            result.error = std::string(strings().errEmptyAudioFile);
            post(std::move(result));
            return;
        }
        auto stream = std::make_shared<MusicFileStream>(info.sampleRate,
                                                        static_cast<std::int64_t>(info.sampleRate * 2.5));
        result.durationSeconds = duration;
        result.startSeconds = s;
        result.stream = stream;
        post(std::move(result));

        std::vector<float> l;
        std::vector<float> r;
        std::int64_t decoded = 0;
        while (!stream->cancelled.load() && !worker.cancelled.load()) {
            if (stream->freeFrames() < kDecodeChunkFrames) {
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
                continue;
            }
            l.clear();
            r.clear();
            const std::int64_t got = decoder->read(kDecodeChunkFrames, l, r);
            if (got <= 0) {
                break;
            }
            stream->write(l.data(), r.data(), got);
            decoded += got;
        }
        stream->markEnd();
        if (stream->cancelled.load() || worker.cancelled.load()) {
            return;
        }
        const double actualDuration = static_cast<double>(startFrame + decoded) / info.sampleRate;
        while (!stream->playedBack.load()) {
            if (stream->cancelled.load() || worker.cancelled.load()) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        // The schedule has been played back: the completion handler of this token.
        mainQueue_.postAfter(0, [this, alive, token, actualDuration] {
            if (!alive.lock() || token != playbackToken_) {
                return;
            }
            if (std::abs(actualDuration - trackDuration_) > 1e-6 && actualDuration > 0) {
                trackDuration_ = actualDuration; // the container's length was an estimate
            }
            handlePlaybackCompletion(token, scheduledWithMasterOn_);
        });
        stream->completionPosted.store(true);
    });
}

void MusicPlayerEngine::failAudioStart(const std::string& text) {
    currentAudioFile_.reset();
    currentAudioFilePending_ = false;
    trackDuration_ = 0;
    isPlayingState_ = isPausedManually_ = isPausedByMasterOff_ = false;
    synth_.setRealMusicActive(false);
    setTapPosition(0, false);
    reportError(text);
}

void MusicPlayerEngine::finishAudioStart(const AudioOpenResult& result) {
    currentAudioFilePending_ = false;
    if (!result.error.empty()) {
        failAudioStart(result.error);
        return;
    }
    if (!node_ || !graphAttached_) {
        // The graph went away while the file opened: the track waits at its position.
        isPlayingState_ = true;
        return;
    }
    trackDuration_ = result.durationSeconds;
    const double s = result.startSeconds;
    currentAudioFile_ = result.stream;
    seekOffsetSeconds_ = s;
    lastKnownPlaybackPosition_ = s;
    isPlayingState_ = true;
    const bool heldManually = isPausedManually_; // paused while the file was opening
    isPausedByMasterOff_ = !lastMasterActive_;
    if (heldManually || !lastMasterActive_) {
        pausedPositionSnapshot_ = s;
    } else {
        pausedPositionSnapshot_.reset();
    }
    const bool resynth = audioResynthEnabled_ && isUserAudio();
    {
        std::lock_guard guard(energyLock);
        suppressAudioTapOnsetsForMidi = resynth;
        tapTrackedPositionSeconds = s;
        tapShouldAdvancePosition = lastMasterActive_ && !heldManually;
    }
    if (!resynth) {
        activeResynthSteps_.clear();
        activeResynthCacheKey_.clear();
        setResynthStatusText("");
    } else if (const auto url = resolveTrackURL(*currentTrack_)) {
        startResynthesis(*url, playbackToken_, s);
    }
    applyVolumeAndRate();
    node_->schedule(result.stream);
    scheduledWithMasterOn_ = lastMasterActive_;
    if (lastMasterActive_ && !heldManually) {
        if (graphEngineRunning()) {
            installAnalysisTap();
            node_->playPlayer();
            startWaveGateIfUnsettled();
            if (resynth && !activeResynthSteps_.empty()) {
                startResynthPollTimer(playbackToken_);
            }
        } else {
            node_->schedule(nullptr);
            currentAudioFile_.reset();
            waitForEngineAt(s);
        }
        return;
    }
    installAnalysisTap();
    if (!lastMasterActive_) {
        synth_.setRealMusicActive(false);
    }
}

// ---- MIDI files ----

void MusicPlayerEngine::startMidiFile(const std::filesystem::path& url, PlaybackToken token, double from) {
    // The file is read and parsed on a worker; until it answers the track counts as started at `from`.
    isPlayingState_ = true;
    isPausedManually_ = false;
    isPausedByMasterOff_ = !lastMasterActive_;
    pausedMidiPosition_ = lastKnownPlaybackPosition_ = from;
    pausedPositionSnapshot_ = lastMasterActive_ ? std::nullopt : std::optional<double>(from);
    setTapPosition(from, false);
    ++pendingLoads_;
    std::weak_ptr<int> alive = lifeToken_;
    const std::size_t cap = options_.maxMidiFileBytes;
    launchWorker([this, alive, url, token, from, cap](Worker&) {
        auto result = std::make_shared<MidiLoadResult>();
        result->token = token;
        result->requestedStart = from;
        const platform::ReadResult read = platform::readFileSafely(url, cap, platform::FileOwner::anyone);
        if (!read.ok()) {
            result->loadError = read.status == platform::ReadStatus::tooLarge ? "the file is too large"
                                                                              : "the file could not be read";
        } else if (auto file = StandardMidiFile::read(read.bytes)) {
            result->parsed = read.bytes.size() > 13 ? parseMidiData(read.bytes) : ParsedMidi{};
            result->sequence = sequenceOf(*file);
        } else {
            result->loadError = "the file is not a Standard MIDI File";
        }
        mainQueue_.postAfter(0, [this, alive, result] {
            if (!alive.lock()) {
                return;
            }
            --pendingLoads_;
            if (result->token == playbackToken_) {
                finishMidiStart(*result);
            }
        });
    });
}

void MusicPlayerEngine::failMidiStart(const std::string& text) {
    invalidate(midiPollTimer_);
    trackDuration_ = 0;
    isPlayingState_ = isPausedManually_ = isPausedByMasterOff_ = false;
    synth_.setRealMusicActive(false);
    setTapPosition(0, false);
    reportError(text);
}

void MusicPlayerEngine::finishMidiStart(MidiLoadResult& result) {
    const double from = result.requestedStart;
    parsedMidiSteps_ = std::move(result.parsed.steps);
    parsedMidiTrackId_ = currentTrack_ ? currentTrack_->id : "";
    auto firstAtOrAfter = [this](double t) {
        return static_cast<std::size_t>(
            std::find_if(parsedMidiSteps_.begin(), parsedMidiSteps_.end(),
                         [t](const ParsedMidiChordStep& s) { return s.timeSeconds >= t; }) -
            parsedMidiSteps_.begin());
    };
    realtimeMidiStepCursor_ = firstAtOrAfter(from);
    lastMidiAccentPos_ = from - 1;
    if (!node_ || !midiGraphAttached_) {
        return;
    }
    node_->stopSequencer();
    if (!result.sequence) {
        failMidiStart(
            AppLocaleStrings::forLanguage(language()).system.errMidiPlaybackFailed(result.loadError));
        return;
    }
    const double length = std::max(result.sequence->lengthSeconds, result.parsed.durationSeconds);
    if (parsedMidiSteps_.empty() && length <= 0.05) {
        failMidiStart(std::string(AppLocaleStrings::forLanguage(language()).system.errEmptyMidiFile));
        return;
    }
    sequence_ = result.sequence;
    node_->setSequence(sequence_);
    trackDuration_ = length;
    const double s = std::clamp(from, 0.0, std::max(length - 0.05, 0.0));
    const bool heldManually = isPausedManually_;
    node_->setSequencerPosition(s);
    pausedMidiPosition_ = s;
    pausedPositionSnapshot_ = lastMasterActive_ && !heldManually ? std::nullopt : std::optional<double>(s);
    lastKnownPlaybackPosition_ = s;
    realtimeMidiStepCursor_ = firstAtOrAfter(s);
    lastMidiAccentPos_ = s - 1;
    isPlayingState_ = true;
    isPausedByMasterOff_ = !lastMasterActive_;
    {
        std::lock_guard guard(energyLock);
        suppressAudioTapOnsetsForMidi = !parsedMidiSteps_.empty();
        tapTrackedPositionSeconds = s;
        tapShouldAdvancePosition = lastMasterActive_ && !heldManually;
    }
    applyVolumeAndRate();
    if (lastMasterActive_ && !heldManually) {
        if (graphEngineRunning()) {
            installAnalysisTap();
            node_->startSequencer();
            startMidiPollTimer(playbackToken_);
        } else {
            waitForEngineAt(s);
        }
        return;
    }
    installAnalysisTap();
    if (!lastMasterActive_) {
        synth_.setRealMusicActive(false);
    }
}

// ---- analysis tap ----

void MusicPlayerEngine::installAnalysisTap() {
    if (tapInstalled_ || !node_ || graphEngine_ == 0) {
        return;
    }
    const double rate = node_->outputRate();
    if (!(rate > 0)) {
        return;
    }
    tapRing_->beginSession();
    {
        std::lock_guard guard(energyLock);
        tapSampleRate = rate;
        ++tapEpoch;
    }
    node_->setTap(tapRing_.get());
    tapInstalled_ = true;
    tapActive_.store(true);
}

void MusicPlayerEngine::removeAnalysisTap() {
    if (tapInstalled_ && node_) {
        node_->setTap(nullptr);
    }
    tapInstalled_ = false;
    tapActive_.store(false);
    std::lock_guard guard(energyLock);
    ++tapEpoch;
    latestRmsEnergy = slowBassEnergy = slowFluxEnergy = 0;
    latestBands.fill(0);
    prevRawBands.fill(0);
    latestOnsetStrength = 0;
    latestOnsetTimestampUptime = 0;
    lastAudioTapOnsetUptime = 0;
    latestMidiSoftFlow = 0;
    latestMidiSoftFlowUptime = 0;
    lastSeenOnsetSeqByConsumer.clear();
}

void MusicPlayerEngine::setResynthStatusText(std::string text) {
    if (text == audioResynthStatusText_) {
        return;
    }
    audioResynthStatusText_ = std::move(text);
    if (onResynthStatusChanged) {
        onResynthStatusChanged(audioResynthStatusText_);
    }
}

// ---- for tests ----

MusicPlayerEngine::StateForTesting MusicPlayerEngine::stateForTesting() {
    StateForTesting s{};
    s.isPlayingState = isPlayingState_;
    s.isPausedManually = isPausedManually_;
    s.isPausedByMasterOff = isPausedByMasterOff_;
    s.isReconfiguringEngine = isReconfiguringEngine_;
    s.graphAttached = graphAttached_;
    s.midiGraphAttached = midiGraphAttached_;
    s.tapInstalled = tapInstalled_;
    s.playerPlaying = node_ && node_->isPlayerPlaying();
    s.sequencerPlaying = node_ && node_->isSequencerPlaying();
    s.seekOffsetSeconds = seekOffsetSeconds_;
    s.lastKnownPlaybackPosition = lastKnownPlaybackPosition_;
    s.pausedMidiPosition = pausedMidiPosition_;
    s.pausedPositionSnapshot = pausedPositionSnapshot_;
    s.outputVolume = node_ ? node_->outputVolume() : 0;
    s.hasInstrument = node_ && node_->hasInstrument();
    std::lock_guard guard(energyLock);
    s.tapTrackedPositionSeconds = tapTrackedPositionSeconds;
    s.tapShouldAdvancePosition = tapShouldAdvancePosition;
    s.cachedTapGainCompensation = cachedTapGainCompensation;
    s.cachedMelodyPitchForTap = cachedMelodyPitchForTap;
    s.suppressAudioTapOnsetsForMidi = suppressAudioTapOnsetsForMidi;
    s.onsetSequence = onsetSequence;
    return s;
}

bool MusicPlayerEngine::workersIdleForTesting() {
    if (pendingLoads_.load() != 0) {
        return false;
    }
    if (currentAudioFile_ && !currentAudioFile_->ended() &&
        currentAudioFile_->freeFrames() >= kDecodeChunkFrames) {
        return false;
    }
    if (currentAudioFile_ && currentAudioFile_->playedBack.load() &&
        !currentAudioFile_->completionPosted.load()) {
        return false;
    }
    return true;
}
