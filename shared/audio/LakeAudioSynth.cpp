// The synthesizer's engine life cycle: building the device paused, starting it on demand, retrying
// while no device opens, restarting when the device changes, pausing when nothing sounds, and the
// mixer settings. Main thread.
#include "shared/audio/LakeAudioSynth.h"

#include <algorithm>
#include <cmath>

#include <syslog.h>

class LakeAudioSynth::VoiceNode final : public AudioSourceNode {
public:
    explicit VoiceNode(LakeAudioSynth& synth) : synth_(synth) {}
    void render(bool& isSilent, int frames, float* left, float* right) noexcept override {
        synth_.renderVoices(isSilent, frames, left, right);
    }

private:
    LakeAudioSynth& synth_;
};

class LakeAudioSynth::AmbientNode final : public AudioSourceNode {
public:
    explicit AmbientNode(LakeAudioSynth& synth) : synth_(synth) {}
    void render(bool& isSilent, int frames, float* left, float* right) noexcept override {
        synth_.renderAmbient(isSilent, frames, left, right);
    }

private:
    LakeAudioSynth& synth_;
};

LakeAudioSynth::LakeAudioSynth(AudioMainQueue& queue, AudioOutputBackend& outputBackend, Options opts)
    : mainQueue(queue), backend(outputBackend), options(std::move(opts)) {
    voiceNode = std::make_unique<VoiceNode>(*this);
    ambientNode = std::make_unique<AmbientNode>(*this);
    graph = std::make_unique<AudioGraph>(*voiceNode, *ambientNode);
    reverbBuf.assign(reverbBufferFloats, 0.0f);
    configureReverb(48000);
}

LakeAudioSynth::~LakeAudioSynth() {
    cancelTask(configChangeDebounceWorkItem);
    cancelTask(engineStartRetryWorkItem);
    cancelHousekeepingTimer();
    // The loader goes first: its jobs post to the main queue through the life token.
    rainLoader.shutdown(platform::WorkQueue::Pending::drop);
    lifeToken.reset();
    std::unique_ptr<AudioOutput> old;
    {
        std::lock_guard guard(lock);
        old = std::move(engine);
    }
    old.reset(); // closes the device: no render call after this
}

AudioMainQueue::TaskId LakeAudioSynth::postWeakly(double delaySeconds,
                                                  std::function<void(LakeAudioSynth&)> task) {
    std::weak_ptr<int> alive = lifeToken;
    return mainQueue.postAfter(delaySeconds, [this, alive, task = std::move(task)] {
        if (alive.lock()) {
            task(*this);
        }
    });
}

void LakeAudioSynth::cancelTask(AudioMainQueue::TaskId& id) {
    if (id != 0) {
        mainQueue.cancel(id);
        id = 0;
    }
}

void LakeAudioSynth::performOnMain(std::function<void()> block) {
    if (mainQueue.isMainThread()) {
        block();
    } else {
        postWeakly(0, [block = std::move(block)](LakeAudioSynth&) { block(); });
    }
}

bool LakeAudioSynth::isEngineRunning() const {
    std::lock_guard guard(lock);
    return isEngineRunningFlag && engine && engine->state() == AudioOutputState::playing;
}

void LakeAudioSynth::buildEngineIfNeeded() {
    {
        std::lock_guard guard(lock);
        if (engine) {
            return;
        }
    }
    std::unique_ptr<AudioOutput> opened = backend.open(*graph);
    if (!opened || !(opened->sampleRate() > 0) || opened->channels() <= 0) {
        // No device, or one without a usable format: counts as an output rate of 0.
        opened.reset();
        scheduleStartRetry();
        return;
    }
    const double rate = opened->sampleRate() >= 8000 ? opened->sampleRate() : 48000;
    // Nothing renders yet (the stream opened paused), so the render state may be set here.
    sampleRate.store(rate);
    configureReverb(rate);
    graph->setMainMixVolume(1.0f);
    std::lock_guard guard(lock);
    engine = std::move(opened);
    ++engineSerial;
}

void LakeAudioSynth::ensureEngineRunning() {
    buildEngineIfNeeded();
    AudioOutput* device = nullptr;
    {
        std::lock_guard guard(lock);
        device = engine.get();
    }
    if (device == nullptr) {
        return;
    }
    const AudioOutputState state = device->state();
    if (state == AudioOutputState::playing) {
        {
            std::lock_guard guard(lock);
            isEngineRunningFlag = true;
        }
        performOnMain([this] { startHousekeepingTimer(); });
        return;
    }
    if (state == AudioOutputState::lost || !(device->sampleRate() > 0) || device->channels() <= 0) {
        tearDownEngine();
        return;
    }
    if (!device->start()) {
        syslog(LOG_INFO, "audio: the output device did not start");
        tearDownEngine();
        return;
    }
    {
        std::lock_guard guard(lock);
        isEngineRunningFlag = true;
        engineRetryScheduled = false;
    }
    performOnMain([this] { startHousekeepingTimer(); });
}

std::optional<LakeAudioSynth::MusicEngineFormat> LakeAudioSynth::musicEngineAndFormat() {
    buildEngineIfNeeded();
    std::lock_guard guard(lock);
    if (!engine) {
        return std::nullopt;
    }
    return MusicEngineFormat{graph.get(), sampleRate.load(), 2, engineSerial};
}

std::uint64_t LakeAudioSynth::engineIdentity() const {
    std::lock_guard guard(lock);
    return engine ? engineSerial : 0;
}

void LakeAudioSynth::setRealMusicActive(bool active) {
    {
        std::lock_guard guard(lock);
        realMusicActive = active;
        if (!active) {
            return;
        }
        ++activityEpoch;
        ambientAndVoicesIdle = false;
    }
    ensureEngineRunning();
}

void LakeAudioSynth::tearDownEngine() {
    if (onEngineWillStop) {
        onEngineWillStop();
    }
    cancelHousekeepingTimer();
    std::unique_ptr<AudioOutput> old;
    {
        std::lock_guard guard(lock);
        old = std::move(engine);
        isEngineRunningFlag = false;
        lastRenderedRainLevel = 0;
        lastRenderedMasterLevel = 0;
    }
    old.reset();
    resetVoicesAndReverb();
    if (onEngineDidInvalidate) {
        onEngineDidInvalidate();
    }
    scheduleStartRetry();
}

bool LakeAudioSynth::soundWantedLocked() const {
    return masterGainTarget > 0.001 &&
           (rainTarget >= 0.0001 || realMusicActive || pendingRainPreview || pendingSnowShakeTrigger ||
            pendingVoiceCount > 0 || hasActiveSynthVoicesLocked);
}

void LakeAudioSynth::scheduleStartRetry() {
    {
        std::lock_guard guard(lock);
        if (!soundWantedLocked() || engineRetryScheduled) {
            return;
        }
        engineRetryScheduled = true;
    }
    cancelTask(engineStartRetryWorkItem);
    engineStartRetryWorkItem = postWeakly(0.35, [](LakeAudioSynth& self) {
        self.engineStartRetryWorkItem = 0;
        {
            std::lock_guard guard(self.lock);
            self.engineRetryScheduled = false;
            if (!self.soundWantedLocked()) {
                return;
            }
        }
        self.ensureEngineRunning();
        if (self.isEngineRunning()) {
            if (self.onEngineReconfigured) {
                self.onEngineReconfigured();
            }
        } else {
            self.scheduleStartRetry();
        }
    });
}

void LakeAudioSynth::restartEngine() {
    cancelTask(configChangeDebounceWorkItem);
    cancelTask(engineStartRetryWorkItem);
    if (onEngineWillStop) {
        onEngineWillStop();
    }
    cancelHousekeepingTimer();
    std::unique_ptr<AudioOutput> old;
    bool restart = false;
    {
        std::lock_guard guard(lock);
        old = std::move(engine);
        isEngineRunningFlag = false;
        engineRetryScheduled = false;
        pendingVoiceCount = 0;
        pendingSnowShakeTrigger = false;
        pendingRainPreview = false;
        pendingBreezeTrigger = false;
        pendingRustleTrigger = false;
        pendingSkimAdd = 0;
        pendingSkimFloor = 0;
        ++activityEpoch;
        restart = masterGainTarget > 0.001 && (rainTarget >= 0.0001 || realMusicActive);
    }
    old.reset();
    resetVoicesAndReverb();
    if (restart) {
        ensureEngineRunning();
        if (isEngineRunning()) {
            if (onEngineReconfigured) {
                onEngineReconfigured();
            }
        } else {
            if (onEngineDidInvalidate) {
                onEngineDidInvalidate();
            }
            scheduleStartRetry();
        }
    } else {
        if (onEngineDidInvalidate) {
            onEngineDidInvalidate();
        }
        if (onEngineReconfigured) {
            onEngineReconfigured();
        }
    }
}

void LakeAudioSynth::handleConfigurationChange() {
    cancelTask(configChangeDebounceWorkItem);
    configChangeDebounceWorkItem = postWeakly(0.18, [](LakeAudioSynth& self) {
        self.configChangeDebounceWorkItem = 0;
        self.restartEngine();
    });
}

void LakeAudioSynth::startHousekeepingTimer() {
    if (housekeepingTimer != 0) {
        return;
    }
    housekeepingTimer = postWeakly(0.5, [](LakeAudioSynth& self) {
        self.housekeepingTimer = 0;
        self.housekeepingTick();
    });
}

void LakeAudioSynth::cancelHousekeepingTimer() {
    cancelTask(housekeepingTimer);
}

void LakeAudioSynth::housekeepingTick() {
    bool running = false;
    bool idle = false;
    AudioOutput* device = nullptr;
    {
        std::lock_guard guard(lock);
        running = isEngineRunningFlag;
        idle = ambientAndVoicesIdle;
        ambientAndVoicesIdle = false;
        device = engine.get();
    }
    if (!running) {
        return; // the timer stays cancelled
    }
    // A device that went away (unplugged, sound server restarted) is rebuilt through the debounce.
    if (device != nullptr && device->state() == AudioOutputState::lost) {
        handleConfigurationChange();
        return;
    }
    if (idle) {
        bool pause = false;
        {
            std::lock_guard guard(lock);
            pause = idleEpochSnapshot == activityEpoch && !realMusicActive && rainTarget < 0.0001 &&
                    !pendingRainPreview && pendingVoiceCount == 0 && pendingSkimAdd <= 0 &&
                    pendingSkimFloor <= 0 && !pendingBreezeTrigger && !pendingRustleTrigger &&
                    !pendingSnowShakeTrigger;
            if (pause) {
                isEngineRunningFlag = false;
                lastRenderedRainLevel = 0;
                lastRenderedMasterLevel = 0;
            }
        }
        if (pause) {
            if (device != nullptr) {
                device->pause();
            }
            renderHeldRainBuffer.store(nullptr);
            return; // timer cancelled
        }
    }
    startHousekeepingTimer();
}

void LakeAudioSynth::update(const AudioMixerConfig& newMixer, bool masterOn, bool /*visualRain*/) {
    const bool rainOn = masterOn && newMixer.rainSoundEnabled;
    const std::int64_t mode = std::clamp<std::int64_t>(newMixer.rainSoundMode, 0, 2);
    auto nonNegative = [](double v) { return std::isnan(v) || v < 0 ? 0.0 : v; };
    {
        std::unique_lock guard(lock);
        mixer = newMixer;
        masterGainTarget = masterOn ? kMasterVolumeSoundRange.limit(newMixer.masterVolume) : 0.0;
        rainTarget = rainOn ? std::min(nonNegative(newMixer.rainVolume), 1.6) : 0.0;
        if (mode != rainSoundModeIndex) {
            rainSoundModeIndex = mode;
            ++rainLoadGeneration;
            loadingRainMode = -1;
            pendingRainCursorReset = true;
        }
        const double tone = std::isnan(newMixer.rainTone) ? 0.0 : newMixer.rainTone;
        rainToneFactor = std::clamp(tone * 1.45, 0.45, 2.2);
        rainCutoffAlpha = rainToneFactor * 0.088 + 0.032;
        if (rainOn) {
            ++activityEpoch;
            ambientAndVoicesIdle = false;
        }
    }
    if (rainOn) {
        requestRainMode(mode);
        ensureEngineRunning();
    } else {
        scheduleStopIfIdle(2.4);
    }
    if (!masterOn) {
        postWeakly(0.65, [](LakeAudioSynth& self) { self.pauseIfMasterSilent(); });
    }
}

void LakeAudioSynth::pauseIfMasterSilent() {
    AudioOutput* device = nullptr;
    bool pause = false;
    {
        std::lock_guard guard(lock);
        if (masterGainTarget < 0.001 && (!isEngineRunningFlag || lastRenderedMasterLevel < 0.0005)) {
            pause = true;
            device = engine.get();
            isEngineRunningFlag = false;
            lastRenderedRainLevel = 0;
            lastRenderedMasterLevel = 0;
        }
    }
    if (!pause) {
        return;
    }
    if (device != nullptr) {
        device->pause();
        renderHeldRainBuffer.store(nullptr);
    }
    cancelHousekeepingTimer();
}

void LakeAudioSynth::scheduleStopIfIdle(double afterSeconds) {
    postWeakly(afterSeconds, [](LakeAudioSynth& self) { self.releaseRainIfIdle(); });
}

void LakeAudioSynth::releaseRainIfIdle() {
    bool faded = false;
    {
        std::lock_guard guard(lock);
        if (rainTarget >= 0.0003 || pendingRainPreview) {
            return;
        }
        faded = !isEngineRunningFlag || lastRenderedRainLevel < 0.0003;
    }
    if (faded) {
        releaseRainBuffers();
    } else {
        scheduleStopIfIdle(0.45);
    }
}

void LakeAudioSynth::resetVoicesAndReverb() {
    voices.fill(SynthVoice{});
    renderActiveVoiceCount = 0;
    lastPublishedVoiceSnapshot = 0;
    lastPublishedHasActiveVoices = false;
    voicePublishPending = false;
    stealFadeL = 0;
    stealFadeR = 0;
    rainReadCursor = 0;
    rainBufferFadeGain = 1.0;
    rainCurrent = 0;
    rainPreviewRemaining = 0;
    masterGainCurrent = 0;
    ambientMasterGainCurrent = 0;
    skimEnergy = 0;
    breezeAge = 99;
    rustleAge = 99;
    snowShakeAge = 99;
    snowShakeThumpPhase = 0;
    idleSilenceSeconds = 0;
    idleReportPending = false;
    pkL0 = pkL1 = pkL2 = lpRainL1 = lpRainL2 = 0;
    pkR0 = pkR1 = pkR2 = lpRainR1 = lpRainR2 = 0;
    lpRealRainL = lpRealRainR = 0;
    lpBreezeL = lpBreezeR = 0;
    lpRustleLowL = lpRustleLowR = lpRustleHighL = lpRustleHighR = 0;
    lpSnowPowderLowL = lpSnowPowderLowR = lpSnowPowderHighL = lpSnowPowderHighR = 0;
    rustleGrainL = rustleGrainR = 0.5;
    snowFlakeGrainL = snowFlakeGrainR = 0.5;
    clearReverb();
    renderHeldRainBuffer.store(nullptr);
    std::lock_guard guard(lock);
    activeVoiceCountSnapshot = 0;
    hasActiveSynthVoicesLocked = false;
    ambientAndVoicesIdle = false;
    lastRenderedRainLevel = 0;
    lastRenderedMasterLevel = 0;
}

LakeAudioSynth::PublishedState LakeAudioSynth::publishedState() const {
    std::lock_guard guard(lock);
    PublishedState p;
    p.activeVoiceCountSnapshot = activeVoiceCountSnapshot;
    p.hasActiveSynthVoicesLocked = hasActiveSynthVoicesLocked;
    p.pendingVoiceCount = pendingVoiceCount;
    p.masterGainTarget = masterGainTarget;
    p.rainTarget = rainTarget;
    p.rainCutoffAlpha = rainCutoffAlpha;
    p.rainToneFactor = rainToneFactor;
    p.rainSoundModeIndex = rainSoundModeIndex;
    p.rainLoadGeneration = rainLoadGeneration;
    p.loadingRainMode = loadingRainMode;
    for (std::size_t i = 0; i < 3; ++i) {
        p.rainBufferFrames[i] = rainBuffers[i] ? rainBuffers[i]->frameCount : 0;
    }
    p.lastRenderedRainLevel = lastRenderedRainLevel;
    p.lastRenderedMasterLevel = lastRenderedMasterLevel;
    p.ambientAndVoicesIdle = ambientAndVoicesIdle;
    p.activityEpoch = activityEpoch;
    p.idleEpochSnapshot = idleEpochSnapshot;
    p.pendingRainPreview = pendingRainPreview;
    p.pendingRainCursorReset = pendingRainCursorReset;
    p.engineRetryScheduled = engineRetryScheduled;
    p.retiredRainBufferCount = retiredRainBuffers.size();
    return p;
}

void LakeAudioSynth::setSampleRateForTesting(double rate) {
    sampleRate.store(rate);
    configureReverb(rate);
}
