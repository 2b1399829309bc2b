#pragma once

#include "shared/audio/AudioMainQueue.h"
#include "shared/audio/AudioWaveformAnalysisResult.h"
#include "shared/audio/ParsedMidiChordStep.h"
#include "shared/localization/AppLanguage.h"
#include "shared/records/MusicRealtimeSpectrumSample.h"
#include "shared/records/MusicTrackItem.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

class AudioGraph;
class LakeAudioSynth;
class MidiInstrument;
class MusicFileStream;
class MusicRenderNode;
class MusicTapRing;
struct MidiSequence;

// The engine's one music player. It plays the current track of the playlist (an audio file decoded by
// FFmpeg, or a MIDI file rendered by FluidSynth or voiced by the synthesizer) through the music bus of
// the synthesizer's graph, reports the track's position and its end, and analyses what it plays for
// the scenes' spectrum.
//
// Threads: every operation runs on the main thread (the thread of the AudioMainQueue) unless it says
// otherwise. Files are opened and decoded on worker threads of the player, which hand results back to
// the main thread; the render thread only reads what the render node was handed; the tap's analysis
// runs on a thread of its own and shares its state with the main thread under `energyLock` only.
// Every deferred action carries the playback token current when it was scheduled and does nothing
// once the token has changed.
class MusicPlayerEngine {
public:
    using PlaybackToken = std::uint64_t;

    static constexpr std::size_t kMaxMidiFileBytes = 16 * 1024 * 1024;

    struct Options {
        // Sound banks tried in order when no sound font is chosen; the first existing one is used.
        std::vector<std::filesystem::path> systemSoundBanks = defaultSystemSoundBanks();
        // Seconds of a monotonic clock (system uptime). Any thread.
        std::function<double()> uptime;
        // The language of the texts handed to onPlaybackError; the app's active language when unset.
        std::function<AppLanguage()> language;
        // Largest MIDI file read, in bytes.
        std::size_t maxMidiFileBytes = kMaxMidiFileBytes;
    };
    static std::vector<std::filesystem::path> defaultSystemSoundBanks();

    // `synth` and `mainQueue` must outlive the player. The player takes the synthesizer's three engine
    // callbacks (onEngineWillStop, onEngineDidInvalidate, onEngineReconfigured) and clears them when it goes.
    MusicPlayerEngine(LakeAudioSynth& synth, AudioMainQueue& mainQueue);
    MusicPlayerEngine(LakeAudioSynth& synth, AudioMainQueue& mainQueue, Options options);
    ~MusicPlayerEngine();
    MusicPlayerEngine(const MusicPlayerEngine&) = delete;
    MusicPlayerEngine& operator=(const MusicPlayerEngine&) = delete;

    // ---- transport ----
    void play(const MusicTrackItem& track, double fromSeconds);
    void stop(bool clearTrack);
    void pause();
    void resume();
    void seek(double toSeconds);
    void applyMasterState(bool active, double masterVolume, double melodyVolume, double melodyPitch);
    double playbackPosition();
    bool isActivelyPlaying() const;
    // The user paused the track.
    bool isPausedManually() const { return isPausedManually_; }
    double trackDuration() const { return trackDuration_; }
    const std::optional<MusicTrackItem>& currentTrack() const { return currentTrack_; }
    PlaybackToken playbackToken() const { return playbackToken_; }

    // ---- sound bank ----
    void setSoundFontPath(std::string path);
    void loadSoundFont(const std::string& path);
    const std::string& soundFontPath() const { return soundFontPath_; }

    // ---- graph ----
    void applyVolumeAndRate();
    void installAnalysisTap();
    void removeAnalysisTap();
    void teardownGraph();
    // Track ends (once per token); also called by the MIDI poll.
    void handleTrackFinished(PlaybackToken token);
    void handlePlaybackCompletion(PlaybackToken token, bool scheduledWithMasterOn);

    // ---- engine changes and the wave gate ----
    void handleEngineWillStop();
    void handleEngineReconfigured();
    void setWaveAudioGateMode(bool on);
    void startWaveGateDecayTimerIfNeeded();
    void waveGateDecayTick();
    std::optional<double> currentChordNoteFrequency(double fraction) const;
    float waveAudioEnvelope() const { return waveAudioEnvelope_; }
    float waveAudioTarget() const { return waveAudioTarget_; }

    // ---- MIDI ----
    struct ParsedMidi {
        std::vector<ParsedMidiChordStep> steps;
        double durationSeconds = 0;
    };
    // Pure; any thread. An unreadable file, one of 13 bytes or fewer or one above the size cap gives
    // no steps and 0.
    static ParsedMidi parseMidiFile(const std::filesystem::path& file,
                                    std::size_t maxBytes = kMaxMidiFileBytes);
    static ParsedMidi parseMidiData(std::string_view bytes);
    void startMidiPollTimer(PlaybackToken token);
    void pollMidiPlayback(PlaybackToken token);
    void advanceRealtimeMidiSteps();
    void stepByWave(const MusicTrackItem& track, float strength, float pan, bool advance);
    // Seconds of a track's file; 0 when it can't be measured. Pure; any thread but the render thread.
    static double measureTrackDuration(const std::filesystem::path& file, MusicTrackKind kind);
    // Measures on a worker and hands the seconds to `done` on the main thread; never called once the
    // player is gone.
    void loadTrackDuration(const std::filesystem::path& file, MusicTrackKind kind,
                           std::function<void(double)> done);
    const std::vector<ParsedMidiChordStep>& parsedMidiSteps() const { return parsedMidiSteps_; }

    // ---- analysis ----
    // Analyses one tap buffer (planar float; `right` null for one channel). Tap thread.
    void analyzeTapBuffer(const float* left, const float* right, int frames, double sampleRate);
    MusicRealtimeSpectrumSample spectrumSample(int consumer);
    // The analysis windows of a tap buffer: their length and where they start.
    struct TapWindows {
        int length = 0;
        int count = 0;
        std::array<int, 40> starts{};
    };
    static TapWindows tapWindows(int frames, double sampleRate);

    // ---- resynthesis ----
    void setAudioResynthEnabled(bool on);
    bool audioResynthEnabled() const { return audioResynthEnabled_; }
    void startResynthesis(const std::filesystem::path& url, PlaybackToken token, double position);
    // "<standardized path>|<size in bytes>|<modification time in whole seconds>".
    static std::string resynthCacheKey(const std::filesystem::path& url);
    // Reads and analyses a whole file (at most 15 minutes). Pure apart from the read; any thread but the
    // render thread.
    static AudioWaveformAnalysisResult analyzeWaveform(const std::filesystem::path& url);
    static int snapMelodyNote(double pitch, int previous, bool first, int tonic);
    static std::optional<int> pickHarmonyNote(int melody, double pitch, int tonic);
    static int snapBassNote(double pitch, int tonic);
    void refreshResynthStatusText();
    void startResynthPollTimer(PlaybackToken token);
    void pollResynthPlayback(PlaybackToken token);
    void advanceResynthSteps();
    void setResynthStatusText(std::string text);
    const std::string& resynthStatusText() const { return audioResynthStatusText_; }
    std::function<void(const std::string&)> onResynthStatusChanged;

    // Callbacks out, on the main thread.
    std::function<void()> onTrackFinished;
    std::function<void(const std::string&)> onPlaybackError;

    // ---- for tests and tools ----
    struct StateForTesting {
        bool isPlayingState, isPausedManually, isPausedByMasterOff, isReconfiguringEngine;
        bool graphAttached, midiGraphAttached, tapInstalled, playerPlaying, sequencerPlaying;
        double seekOffsetSeconds, lastKnownPlaybackPosition, pausedMidiPosition;
        std::optional<double> pausedPositionSnapshot;
        float outputVolume;
        bool hasInstrument;
        double tapTrackedPositionSeconds;
        bool tapShouldAdvancePosition;
        float cachedTapGainCompensation;
        double cachedMelodyPitchForTap;
        bool suppressAudioTapOnsetsForMidi;
        std::uint64_t onsetSequence;
    };
    StateForTesting stateForTesting();
    // True once the decoder of the playing file has filled its buffer or reached the file's end, and
    // no start or sound-bank load is pending on a worker. Main thread.
    bool workersIdleForTesting();
    // Analyses the tap's queued frames on the caller's thread instead of waiting for the analysis
    // thread's next pass. For tests.
    void drainTapForTesting();

private:
    struct Worker;
    struct AudioOpenResult;
    struct MidiLoadResult;
    friend struct MusicPlayerEngineTestAccess;

    bool isMidi() const;
    bool isAudio() const;
    bool isUserAudio() const;
    double uptime() const;
    AppLanguage language() const;
    void reportError(const std::string& text);
    AudioMainQueue::TaskId postWeakly(double delaySeconds, std::function<void(MusicPlayerEngine&)> task);
    using TimerSlot = AudioMainQueue::TaskId MusicPlayerEngine::*;
    // A repeating timer whose current task id is kept in `slot`.
    void armTimer(TimerSlot slot, double interval, std::function<void(MusicPlayerEngine&)> tick);
    void invalidate(AudioMainQueue::TaskId& timer);
    void renewToken();
    void setTapPosition(double seconds, bool advancing);
    void launchWorker(std::function<void(Worker&)> job);
    // Wave-driven stepping: builds the steps of `track` on a worker, then plays one step; plays the
    // next step of the parsed steps.
    void loadMidiStepsForWave(const MusicTrackItem& track, float strength, float pan);
    void playWaveMidiStep(float strength, float pan);
    void reapWorkers();

    // graph and files
    bool audioGraphUsable(std::uint64_t engine) const;
    bool buildGraph(AudioGraph* graph, std::uint64_t engine, double rate);
    bool graphEngineRunning() const;
    std::optional<std::filesystem::path> resolveTrackURL(const MusicTrackItem& track) const;
    void startAudioFile(const std::filesystem::path& url, PlaybackToken token, double from);
    void finishAudioStart(const AudioOpenResult& result);
    void failAudioStart(const std::string& text);
    void startMidiFile(const std::filesystem::path& url, PlaybackToken token, double from);
    void finishMidiStart(MidiLoadResult& result);
    void failMidiStart(const std::string& text);
    bool startSequencer();
    void stopPlayerAndSequencer();
    bool synthVoicesMusic() const;
    bool inResynthFallback() const;
    void finishResynthesis(const std::string& key, PlaybackToken token,
                           const AudioWaveformAnalysisResult& result);
    void enterResynthFallback();
    std::string statusTextFor(const AudioWaveformAnalysisResult& result) const;
    std::size_t firstResynthStepAtOrAfter(double t) const;
    void pauseTransportForHold(double position);
    // Freezes the position for a pause or a hold of the master switch.
    void holdAt(double position, bool stopTransport);
    // Leaves the track waiting at `position` with nothing scheduled until the engine runs again.
    void waitForEngineAt(double position);
    void startWaveGateIfUnsettled();
    // Writes an onset of a step player into the shared slot. Caller holds energyLock.
    void writeStepOnsetLocked(int band, double strength, double nx, double ny, double freqHz, double now);
    void resumeResynthSteps(double position);
    double clampToDuration(double seconds) const;

    // tap thread
    void tapThreadRun();
    void drainTap();
    // Frames taken while `epoch` was the tap's; dropped when the tap changed since.
    void analyzeTapBuffer(const float* left, const float* right, int frames, double sampleRate,
                          std::uint64_t epoch);

    LakeAudioSynth& synth_;
    AudioMainQueue& mainQueue_;
    Options options_;
    std::shared_ptr<int> lifeToken_ = std::make_shared<int>(0);

    // graph
    std::unique_ptr<MusicRenderNode> node_;
    std::unique_ptr<MusicTapRing> tapRing_;
    AudioGraph* graph_ = nullptr;   // the synthesizer's graph the node is plugged into
    std::uint64_t graphEngine_ = 0; // the device the node was plugged in for
    bool graphAttached_ = false;
    bool midiGraphAttached_ = false;
    bool tapInstalled_ = false;
    std::shared_ptr<MidiInstrument> instrument_;
    std::uint64_t instrumentRequest_ = 0;

    // track and transport
    std::optional<MusicTrackItem> currentTrack_;
    std::shared_ptr<MusicFileStream> currentAudioFile_;
    bool currentAudioFilePending_ = false; // a worker is opening the file
    bool scheduledWithMasterOn_ = false;   // how the current schedule was made
    std::atomic<int> pendingLoads_{0};     // starts and sound-bank loads a worker still has to answer
    std::string soundFontPath_;
    bool isPlayingState_ = false;
    bool isPausedManually_ = false;
    bool isPausedByMasterOff_ = false;
    bool isReconfiguringEngine_ = false;
    double seekOffsetSeconds_ = 0;
    std::optional<double> pausedPositionSnapshot_;
    double lastKnownPlaybackPosition_ = 0;
    double pausedMidiPosition_ = 0;
    double trackDuration_ = 0;
    PlaybackToken playbackToken_ = 1;
    PlaybackToken nextToken_ = 1;
    std::optional<PlaybackToken> lastDispatchedFinishToken_;
    std::vector<double> rapidFinishTimestamps_;
    bool lastMasterActive_ = true;
    double lastMasterVolume_ = 0.82;
    double lastMelodyVolume_ = 0.75;
    double lastMelodyPitch_ = 1.0;
    AudioMainQueue::TaskId midiPollTimer_ = 0;
    AudioMainQueue::TaskId waveGateDecayTimer_ = 0;

    // MIDI chord steps
    std::vector<ParsedMidiChordStep> parsedMidiSteps_;
    std::string parsedMidiTrackId_;
    std::string midiStepsLoadingTrackId_; // the track whose steps a worker builds for wave stepping
    std::size_t realtimeMidiStepCursor_ = 0;
    std::size_t interactiveMidiStepCursor_ = 0;
    double lastMidiAccentPos_ = -10;
    std::int64_t midiAccentStepCounter_ = 0;
    std::shared_ptr<const MidiSequence> sequence_;

    // resynthesis
    bool audioResynthEnabled_ = false;
    std::string audioResynthStatusText_;
    std::vector<ParsedMidiChordStep> activeResynthSteps_;
    std::string activeResynthCacheKey_;
    std::size_t realtimeResynthCursor_ = 0;
    double lastResynthAccentPos_ = -10;
    AudioMainQueue::TaskId resynthPollTimer_ = 0;
    std::unordered_map<std::string, AudioWaveformAnalysisResult> resynthCache_;
    std::vector<std::string> resynthCacheOrder_; // oldest first
    std::uint64_t resynthRequest_ = 0;           // the analysis whose result is awaited

    // wave gate
    bool waveAudioGateMode_ = false;
    float waveAudioEnvelope_ = 1.0f;
    float waveAudioTarget_ = 1.0f;

    // ---- under energyLock: shared with the tap's analysis ----
    mutable std::mutex energyLock;
    float latestRmsEnergy = 0;
    float slowBassEnergy = 0;
    float slowFluxEnergy = 0;
    std::array<float, 8> latestBands{};
    std::array<float, 8> prevRawBands{};
    double lastAudioTapOnsetUptime = 0;
    std::int64_t audioOnsetStepCounter = 0;
    std::uint64_t onsetSequence = 0;
    int latestOnsetBand = 2;
    float latestOnsetStrength = 0;
    float latestOnsetNx = 0.5f;
    float latestOnsetNy = 0.24f;
    double latestOnsetFreqHz = 246.94;
    double latestOnsetTimestampUptime = 0;
    bool latestOnsetIsMidi = false;
    std::unordered_map<int, std::uint64_t> lastSeenOnsetSeqByConsumer;
    float latestMidiSoftFlow = 0;
    double latestMidiSoftFlowUptime = 0;
    bool suppressAudioTapOnsetsForMidi = false;
    double cachedMelodyPitchForTap = 1.0;
    float cachedTapGainCompensation = 1.0f;
    double tapTrackedPositionSeconds = 0;
    bool tapShouldAdvancePosition = false;
    double tapSampleRate = 48000;
    std::uint64_t tapEpoch = 0; // renewed by every install and removal

    // workers and the tap thread
    std::mutex workersLock_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::mutex tapThreadLock_; // serialises drains of the tap ring
    std::atomic<bool> tapThreadStopping_{false};
    std::atomic<bool> tapActive_{false}; // the analysis thread naps longer while no tap is installed
    std::uint64_t drainedEpoch_ = 0;     // under tapThreadLock_
    std::thread tapThread_;
};
