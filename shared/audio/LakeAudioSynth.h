#pragma once

#include "platform/WorkQueue.h"
#include "shared/audio/AudioGraph.h"
#include "shared/audio/AudioMainQueue.h"
#include "shared/audio/AudioOutput.h"
#include "shared/audio/RainPCMBuffer.h"
#include "shared/audio/SynthVoice.h"
#include "shared/records/AudioMixerConfig.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// The engine's own synthesizer: a pool of 36 short voices (chimes, bass tones, water drops, melody
// notes) through a small stereo reverb, and an ambient layer (the looping rain recording and noise
// textures). Both render on the audio device's render thread as the two source nodes of one
// AudioGraph; the device runs only while something can sound.
//
// Threads: every public operation runs on the main thread (the thread of the AudioMainQueue) unless
// it says otherwise. The render thread never waits: it takes `lock` with try_lock only, and work it
// can't hand over now waits for the next block. It allocates nothing and never drops the last
// reference to a buffer. Rain loops load on a loader thread of their own.
class LakeAudioSynth {
public:
    static constexpr int maxVoices = 36;
    static constexpr int maxPendingVoices = 64;
    static constexpr int reverbBufferFloats = 65536;

    struct Options {
        // share/nimbrel of the installed tree (holds music/rain_mode_N.wav); empty when unknown.
        std::filesystem::path resourcesDirectory;
        // The program's own path (argv[0]); its "../share/nimbrel/music" is searched too.
        std::filesystem::path executablePath;
        // The decoded-sound cache folder; empty: "AudioPCM_V1" in the caches folder.
        std::filesystem::path pcmCacheFolder;
        // Called on the loader thread after a recording was decoded, before it is installed. For tests
        // that change the synthesizer's state in the middle of a load.
        std::function<void()> afterRainDecodeForTesting;
    };

    // `mainQueue` and `backend` must outlive the synthesizer; the device is closed in the destructor.
    LakeAudioSynth(AudioMainQueue& mainQueue, AudioOutputBackend& backend, Options options);
    ~LakeAudioSynth();
    LakeAudioSynth(const LakeAudioSynth&) = delete;
    LakeAudioSynth& operator=(const LakeAudioSynth&) = delete;

    // ---- engine life cycle ----
    // Any thread: the device is open, was started by the synthesizer and reports playing.
    bool isEngineRunning() const;
    void ensureEngineRunning();
    // The graph (for the music bus) and its rate, building the engine when needed; none without one.
    struct MusicEngineFormat {
        AudioGraph* graph = nullptr;
        double sampleRate = 48000;
        int channels = 2;
        // Identity of the device the graph now plays through (see engineIdentity()).
        std::uint64_t engine = 0;
    };
    std::optional<MusicEngineFormat> musicEngineAndFormat();
    // Any thread: a number that names the open device, new for every device opened; 0 without one.
    std::uint64_t engineIdentity() const;
    void setRealMusicActive(bool active);
    void update(const AudioMixerConfig& mixer, bool masterOn, bool visualRain);
    void restartEngine();
    // The device changed or went away: one restart 0.18 s after the last call.
    void handleConfigurationChange();

    // Callbacks for the music player, called on the main thread.
    std::function<void()> onEngineWillStop;
    std::function<void()> onEngineDidInvalidate;
    std::function<void()> onEngineReconfigured;

    // ---- voices ----
    // Queues one voice (amp 0.0005 or less, or a full queue, queues nothing). The triggers call it with
    // `lock` held; returns whether it queued.
    bool queueVoiceLocked(SynthVoiceKind kind, double freq, double decaySec, double amp, double pan);
    void configureReverb(double sampleRate); // render thread, or before the engine runs

    // ---- triggers ----
    void playCelestialChime(bool force);
    void playWindChime(bool force);
    void triggerBranchRustle(bool force, double nx, double strength);
    void triggerSnowShake(bool force, double nx, double strength);
    void previewRainSound();
    void addSkimEnergy(double value);
    void playWaterDrop(bool isDrag, bool force, double nx, double strength);
    // The water drop's voice at `baseHz` (before pitch and jitter) with its gain and skim weights.
    void playWaterDropVoice(bool force, double baseHz, double gainFactor, double skimFactor, double nx);
    void playLoopDroplet(double nx, double depth, double noteHz, double velocity);
    void playMidiChord(const std::vector<std::pair<std::uint8_t, std::uint8_t>>& notes, double pan,
                       double gain);
    struct MelodyStepRequest {
        std::optional<std::string> note;
        std::optional<std::string> bass;
        std::vector<std::string> harmony;
        std::optional<std::string> grace;
        double arpSpread = 0;
        double velocity = 0.8;
        double pan = 0;
        bool force = false;
    };
    void playMelodyStep(const MelodyStepRequest& step);
    // The 57 note names (C2...E6 with sharps, F#6, G#6, A6, B6) in Hz; flats Db Eb Gb Ab Bb are read
    // as sharps, white space around the name is ignored. Any thread.
    static std::optional<double> frequency(std::optional<std::string_view> noteName);
    static const std::vector<std::pair<std::string, double>>& noteFrequencies();

    // ---- rain recordings and the decoded-sound cache ----
    struct CacheEntry {
        std::filesystem::path url;
        std::uintmax_t size = 0;
        std::chrono::system_clock::time_point lastTouch;
        bool isProtected = false;
    };
    static constexpr std::size_t kPCMCacheMaxFiles = 18;
    static constexpr std::uintmax_t kPCMCacheMaxBytes = 251658240; // 240 MiB
    static constexpr std::int64_t kRainMinimumFrames = 1024;

    static std::filesystem::path defaultPCMCacheFolder();
    std::filesystem::path pcmCacheFolder() const;
    // "<folder name>_<file name with '.' as '_'>_<size>_<mtime s>.pcm16" inside the cache folder.
    static std::string pcmCacheFileName(const std::filesystem::path& source);
    std::filesystem::path pcmCacheFileURL(const std::filesystem::path& source) const;
    // Decodes a recording (FFmpeg) into a cache file in one atomic write; false on any failure.
    static bool writePCMCacheFile(const std::filesystem::path& source, const std::filesystem::path& target,
                                  std::int64_t minimumFrames);
    // The buffer of a recording from the cache, decoding it first when needed. Loader thread.
    std::shared_ptr<RainPCMBuffer> loadRainPCM(const std::filesystem::path& source,
                                               std::int64_t minimumFrames);
    static void prunePCMCache(std::size_t maxFiles, std::uintmax_t maxBytes,
                              const std::filesystem::path& folder,
                              const std::optional<std::filesystem::path>& protecting);

    void setActiveThemeFolder(const std::optional<std::filesystem::path>& folder);
    void requestRainMode(std::int64_t mode);
    void releaseRainBuffers();
    // Blocks until the loader thread has run every job queued so far. Main thread; for tests and tools.
    void waitForRainLoader();

    // ---- state published for other parts (copies taken under the lock) ----
    struct PublishedState {
        int activeVoiceCountSnapshot = 0;
        bool hasActiveSynthVoicesLocked = false;
        int pendingVoiceCount = 0;
        double masterGainTarget = 1.0;
        double rainTarget = 0;
        double rainCutoffAlpha = 0.105;
        double rainToneFactor = 1.0;
        std::int64_t rainSoundModeIndex = 0;
        std::uint64_t rainLoadGeneration = 0;
        std::int64_t loadingRainMode = -1;
        std::array<std::int64_t, 3> rainBufferFrames{}; // 0 for an empty slot
        double lastRenderedRainLevel = 0;
        double lastRenderedMasterLevel = 0;
        bool ambientAndVoicesIdle = false;
        std::uint64_t activityEpoch = 0;
        std::uint64_t idleEpochSnapshot = 0;
        bool pendingRainPreview = false;
        bool pendingRainCursorReset = false;
        bool engineRetryScheduled = false;
        std::size_t retiredRainBufferCount = 0;
    };
    PublishedState publishedState() const;

    // Render-thread state, for tests and benchmarks (read only while nothing renders).
    struct ReverbState {
        std::array<int, 4> combOffL{}, combLenL{}, combIdxL{};
        std::array<float, 4> combFltL{};
        std::array<int, 4> combOffR{}, combLenR{}, combIdxR{};
        std::array<float, 4> combFltR{};
        std::array<int, 2> apOffL{}, apLenL{}, apIdxL{};
        std::array<int, 2> apOffR{}, apLenR{}, apIdxR{};
        float wetPostLpL = 0, wetPostLpR = 0;
        int reverbTailFramesRemaining = 0;
        double reverbConfiguredSampleRate = 0;
    };
    const ReverbState& reverbState() const { return reverb; }
    const SynthVoice& voiceSlot(int index) const { return voices[static_cast<std::size_t>(index)]; }
    int activeVoiceCount() const { return renderActiveVoiceCount; }
    double currentMasterGain() const { return masterGainCurrent; }
    double currentAmbientGain() const { return ambientMasterGainCurrent; }
    double currentRainLevel() const { return rainCurrent; }
    double currentRainCursor() const { return rainReadCursor; }
    double currentIdleSilenceSeconds() const { return idleSilenceSeconds; }
    double currentBreezeAge() const { return breezeAge; }
    double currentRustleAge() const { return rustleAge; }
    double currentSnowShakeAge() const { return snowShakeAge; }
    double currentSkimEnergy() const { return skimEnergy; }
    double currentSampleRate() const { return sampleRate.load(); }
    // Sets the output rate as the engine would when it is built. Before the engine runs; for tests.
    void setSampleRateForTesting(double rate);
    // Installs a loop in a slot as a finished load would. For tests and benchmarks.
    void installRainBufferForTesting(std::int64_t mode, std::shared_ptr<RainPCMBuffer> buffer);
    // The two render blocks, called by the graph's nodes. Render thread.
    void renderVoices(bool& isSilent, int frames, float* left, float* right) noexcept;
    void renderAmbient(bool& isSilent, int frames, float* left, float* right) noexcept;
    // The lock shared by the main thread and the render blocks; tests hold it to probe the render thread.
    std::mutex& sharedLockForTesting() { return lock; }

private:
    class VoiceNode;
    class AmbientNode;

    // life cycle
    void buildEngineIfNeeded();
    void tearDownEngine();
    void scheduleStartRetry();
    bool soundWantedLocked() const;
    void startHousekeepingTimer();
    void housekeepingTick();
    void cancelHousekeepingTimer();
    void pauseIfMasterSilent();
    void scheduleStopIfIdle(double afterSeconds);
    void releaseRainIfIdle();
    void resetVoicesAndReverb();
    void performOnMain(std::function<void()> block);
    // Runs `task` after `delay` on the main queue unless the synthesizer is gone by then.
    AudioMainQueue::TaskId postWeakly(double delaySeconds, std::function<void(LakeAudioSynth&)> task);
    void cancelTask(AudioMainQueue::TaskId& id);

    // voices
    void startVoice(const PendingVoice& request);
    void clearReverb();
    double nextMainRandomLocked();
    void queueDelayedChime(double delaySeconds, SynthVoiceKind kind, double freq, double decaySec, double amp,
                           double pan);

    // rain
    void loadRainModeFile(std::int64_t mode);
    void retireRainBuffers(std::vector<std::shared_ptr<RainPCMBuffer>> buffers);
    void holdRetiredRainBuffers(std::vector<std::shared_ptr<RainPCMBuffer>> buffers);
    void dropRetiredRainBuffers(std::size_t count);
    void postToRainLoader(std::function<void()> job);
    std::vector<std::filesystem::path>
    rainCandidates(std::int64_t mode, const std::optional<std::filesystem::path>& themeFolder) const;

    AudioMainQueue& mainQueue;
    AudioOutputBackend& backend;
    Options options;
    std::shared_ptr<int> lifeToken = std::make_shared<int>(0);

    // ---- shared with the render thread, under `lock` ----
    mutable std::mutex lock;
    std::array<PendingVoice, maxPendingVoices> pendingVoices{};
    int pendingVoiceCount = 0;
    int activeVoiceCountSnapshot = 0;
    bool hasActiveSynthVoicesLocked = false;
    double masterGainTarget = 1.0;
    std::unique_ptr<AudioOutput> engine;
    std::uint64_t engineSerial = 0; // counts the devices opened; the open one's identity
    bool isEngineRunningFlag = false;
    bool engineRetryScheduled = false;
    AudioMixerConfig mixer;
    bool realMusicActive = false;
    double rainTarget = 0;
    double lastRenderedRainLevel = 0;
    double lastRenderedMasterLevel = 0;
    double rainCutoffAlpha = 0.105;
    double rainToneFactor = 1.0;
    std::int64_t rainSoundModeIndex = 0;
    bool ambientAndVoicesIdle = false;
    std::uint64_t idleEpochSnapshot = 0;
    std::uint64_t activityEpoch = 0;
    std::uint64_t mainRngState = 0x9E3779B97F4A7C15ULL;
    double pendingSkimAdd = 0;
    double pendingSkimFloor = 0;
    bool pendingBreezeTrigger = false;
    bool pendingRustleTrigger = false;
    bool pendingSnowShakeTrigger = false;
    bool pendingRainPreview = false;
    double pendingRustlePan = 0;
    double pendingRustleStrength = 0.75;
    double pendingSnowShakePan = 0;
    double pendingSnowShakeStrength = 0.88;
    double pendingSnowShakePitch = 1.0;
    std::array<std::shared_ptr<RainPCMBuffer>, 3> rainBuffers;
    std::uint64_t rainLoadGeneration = 0;
    std::int64_t loadingRainMode = -1;
    bool pendingRainCursorReset = false;
    std::optional<std::filesystem::path> activeThemeFolderURL;
    // The loop the ambient block played last (set under `lock`); a retired buffer that is still this one
    // is kept until the render thread has moved on or the device is paused.
    std::atomic<const RainPCMBuffer*> renderHeldRainBuffer{nullptr};

    // ---- main thread ----
    std::vector<std::shared_ptr<RainPCMBuffer>> retiredRainBuffers;
    AudioMainQueue::TaskId configChangeDebounceWorkItem = 0;
    AudioMainQueue::TaskId engineStartRetryWorkItem = 0;
    AudioMainQueue::TaskId housekeepingTimer = 0;
    std::atomic<double> sampleRate{48000};

    // ---- render thread: voices and reverb ----
    std::unique_ptr<VoiceNode> voiceNode;
    std::unique_ptr<AmbientNode> ambientNode;
    std::unique_ptr<AudioGraph> graph;
    std::array<SynthVoice, maxVoices> voices{};
    std::array<PendingVoice, maxPendingVoices> renderPendingVoices{};
    int renderActiveVoiceCount = 0;
    int lastPublishedVoiceSnapshot = 0;
    bool lastPublishedHasActiveVoices = false;
    bool voicePublishPending = false;
    float stealFadeL = 0, stealFadeR = 0;
    double masterGainCurrent = 0;
    double renderMasterGainTarget = 1.0; // last target read under the lock
    std::vector<float> reverbBuf;
    ReverbState reverb;

    // ---- render thread: ambient layer ----
    double ambientMasterGainCurrent = 0;
    double rainCurrent = 0;
    double rainPreviewRemaining = 0;
    double skimEnergy = 0;
    double breezeAge = 99, rustleAge = 99, snowShakeAge = 99;
    double rustlePan = 0, rustleStrength = 0.75;
    double snowShakePan = 0, snowShakeStrength = 0.88, snowShakePitchScale = 1.0;
    double snowShakeThumpPhase = 0;
    double idleSilenceSeconds = 0;
    double pkL0 = 0, pkL1 = 0, pkL2 = 0, lpRainL1 = 0, lpRainL2 = 0;
    double pkR0 = 0, pkR1 = 0, pkR2 = 0, lpRainR1 = 0, lpRainR2 = 0;
    double lpRealRainL = 0, lpRealRainR = 0;
    double lpBreezeL = 0, lpBreezeR = 0;
    double lpRustleLowL = 0, lpRustleLowR = 0, lpRustleHighL = 0, lpRustleHighR = 0;
    double rustleGrainL = 0.5, rustleGrainR = 0.5;
    double lpSnowPowderLowL = 0, lpSnowPowderLowR = 0, lpSnowPowderHighL = 0, lpSnowPowderHighR = 0;
    double snowFlakeGrainL = 0.5, snowFlakeGrainR = 0.5;
    std::uint64_t audioRenderRngState = 0xD1B54A32D192ED03ULL;
    double rainReadCursor = 0;
    double rainBufferFadeGain = 1.0;
    // Values the block could not hand over because the lock was busy; handed over by the next block.
    bool idleReportPending = false;
    std::uint64_t idleReportEpoch = 0;
    double renderAmbientTarget = 1.0;
    double renderRainTarget = 0;
    double renderPreviewLevel = 0.25;
    double renderCutoffAlpha = 0.105;
    double renderToneFactor = 1.0;
    double renderPetalVolume = 1.0;
    double renderCelestialVolume = 1.0;

    // ---- rain loader thread ----
    platform::WorkQueue rainLoader{"RainLoader"};
};
