// The music player's position and end of track, pause, resume, seek, the master switch, the engine's
// stops and restarts, and the wave gate. Main thread.
#include "shared/audio/MusicPlayerEngine.h"

#include "shared/audio/LakeAudioSynth.h"
#include "shared/audio/MusicRenderNode.h"
#include "shared/localization/AppLocaleStrings.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

constexpr double kRapidFinishWindow = 0.3;
// Level at which the wave gate settles when nothing raises it.
constexpr float kGateRest = 0.82f;

double pitchFactor(double pitch) {
    return std::isnan(pitch) ? 1.0 : std::clamp(pitch, 0.6, 1.6);
}

} // namespace

// ---- position ----

double MusicPlayerEngine::playbackPosition() {
    // Takes the first source that applies: the paused snapshot, the running player, stored audio
    // positions, the running sequencer, the last interactive step, then the stored MIDI position.
    // The live branches also update the stored positions, and energyLock is taken inside, so
    // callers here take that lock only after it returns.
    if (!currentTrack_ || currentTrack_->kind == MusicTrackKind::builtinSynth) {
        return 0;
    }
    double p = 0;
    double clock = 0;
    if (pausedPositionSnapshot_ && (isPausedManually_ || isPausedByMasterOff_)) {
        p = *pausedPositionSnapshot_;
    } else if (node_ && node_->isPlayerPlaying() && node_->playerTime(clock)) {
        // The player's clock doesn't know where in the file it was started; the seek offset adds
        // that.
        p = clampToDuration(std::max(clock, 0.0) + seekOffsetSeconds_);
        lastKnownPlaybackPosition_ = p;
        std::lock_guard guard(energyLock);
        tapTrackedPositionSeconds = p;
        return p;
    } else if (isAudio()) {
        if (pausedPositionSnapshot_) {
            p = *pausedPositionSnapshot_;
        } else {
            std::lock_guard guard(energyLock);
            // The player isn't running or has no time to give, so the furthest known position is
            // used and the display doesn't jump back.
            p = std::max({seekOffsetSeconds_, lastKnownPlaybackPosition_, tapTrackedPositionSeconds});
        }
    } else if (node_ && node_->isSequencerPlaying()) {
        p = clampToDuration(node_->sequencerPosition());
        lastKnownPlaybackPosition_ = pausedMidiPosition_ = p;
        std::lock_guard guard(energyLock);
        tapTrackedPositionSeconds = p;
        return p;
    } else if (!parsedMidiSteps_.empty() && interactiveMidiStepCursor_ > 0) {
        // The cursor points past the last step played, hence the - 1.
        p = parsedMidiSteps_[std::min(interactiveMidiStepCursor_, parsedMidiSteps_.size()) - 1].timeSeconds;
    } else {
        p = std::max(pausedMidiPosition_, lastKnownPlaybackPosition_);
    }
    return clampToDuration(p);
}

bool MusicPlayerEngine::isActivelyPlaying() const {
    // isPlayingState_ stays true through both kinds of pause, so it alone doesn't mean that sound
    // is running.
    return isPlayingState_ && !isPausedManually_ && !isPausedByMasterOff_ && currentTrack_ &&
           currentTrack_->kind != MusicTrackKind::builtinSynth;
}

// ---- end of track ----

void MusicPlayerEngine::handlePlaybackCompletion(PlaybackToken token, bool scheduledWithMasterOn) {
    // A completion from an earlier token, or one that arrives during a pause or an engine change,
    // doesn't mean that the track has ended.
    if (token != playbackToken_ || !isPlayingState_ || isPausedManually_ || isPausedByMasterOff_ ||
        isReconfiguringEngine_) {
        return;
    }
    if (scheduledWithMasterOn) {
        invalidate(resynthPollTimer_);
    }
    isPlayingState_ = false;
    synth_.setRealMusicActive(false);
    setTapPosition(trackDuration_, false);
    handleTrackFinished(token);
}

void MusicPlayerEngine::handleTrackFinished(PlaybackToken token) {
    // Each playback token reports its end once, even if several paths notice it.
    if (lastDispatchedFinishToken_ == token) {
        return;
    }
    lastDispatchedFinishToken_ = token;
    // Never inside the caller: the shell may start the next track from the callback.
    postWeakly(0, [](MusicPlayerEngine& self) {
        const double now = self.uptime();
        std::erase_if(self.rapidFinishTimestamps_, [now](double t) { return now - t > kRapidFinishWindow; });
        const std::size_t earlier = self.rapidFinishTimestamps_.size();
        self.rapidFinishTimestamps_.push_back(now);
        // Counted before this end was added, so values 0 to 4 let the first five through to the
        // shell.
        if (earlier <= 4) {
            if (self.onTrackFinished) {
                self.onTrackFinished();
            }
            return;
        }
        // The sixth end within 0.3 s: tracks that end as soon as they start.
        self.rapidFinishTimestamps_.clear();
        self.isPlayingState_ = false;
        self.synth_.setRealMusicActive(false);
        self.reportError(
            std::string(AppLocaleStrings::forLanguage(self.language()).system.errMusicLoopAborted));
    });
}

// ---- pause, seek, master ----

void MusicPlayerEngine::pauseTransportForHold(double position) {
    // An audio player is paused in place and can go on from there. A sequencer is stopped, so its
    // position is read first and stored for the restart.
    if (isAudio()) {
        invalidate(resynthPollTimer_);
        if (node_) {
            node_->pausePlayer();
        }
        return;
    }
    const double p = node_ ? node_->sequencerPosition() : position;
    pausedMidiPosition_ = p;
    pausedPositionSnapshot_ = p;
    lastKnownPlaybackPosition_ = p;
    if (node_) {
        node_->stopSequencer();
    }
    invalidate(midiPollTimer_);
}

void MusicPlayerEngine::holdAt(double position, bool stopTransport) {
    // Shared by pause and the master switch. The caller reads the position before setting its
    // pause flag, because playbackPosition would otherwise answer from an old snapshot.
    pausedPositionSnapshot_ = position;
    lastKnownPlaybackPosition_ = position;
    setTapPosition(position, false);
    if (stopTransport) {
        if (isMidi() && !(node_ && node_->isSequencerPlaying())) {
            // Nothing runs yet (the file is still loading or the graph waits): the position stands.
            pausedMidiPosition_ = position;
            invalidate(midiPollTimer_);
        } else {
            pauseTransportForHold(position);
        }
    }
    invalidate(waveGateDecayTimer_);
    synth_.setRealMusicActive(false);
}

void MusicPlayerEngine::waitForEngineAt(double position) {
    // Keeps the wish to play without a graph: the state stays "playing", and the position is
    // stored where handleEngineReconfigured finds it and continues. The snapshot is cleared
    // because the track is no longer paused.
    removeAnalysisTap();
    graphAttached_ = false;
    isPlayingState_ = true;
    lastKnownPlaybackPosition_ = position;
    if (isMidi()) {
        pausedMidiPosition_ = position;
    } else {
        seekOffsetSeconds_ = position;
    }
    pausedPositionSnapshot_.reset();
    setTapPosition(position, false);
}

void MusicPlayerEngine::startWaveGateIfUnsettled() {
    // holdAt stops the decay timer, possibly halfway. It is restarted only if envelope or target
    // is still off the rest level, within the same 0.001 that waveGateDecayTick uses.
    if (waveAudioGateMode_ && (std::abs(waveAudioEnvelope_ - kGateRest) > 0.001f ||
                               std::abs(waveAudioTarget_ - kGateRest) > 0.001f)) {
        startWaveGateDecayTimerIfNeeded();
    }
}

void MusicPlayerEngine::pause() {
    if (!isPlayingState_ || isPausedManually_ || !currentTrack_ ||
        currentTrack_->kind == MusicTrackKind::builtinSynth) {
        return;
    }
    const double position = playbackPosition();
    isPausedManually_ = true;
    holdAt(position, true);
}

void MusicPlayerEngine::seek(double toSeconds) {
    if (!currentTrack_ || currentTrack_->kind == MusicTrackKind::builtinSynth) {
        return;
    }
    // Not a number means the beginning. The target stays 0.05 s before the end, so there is still
    // something left to play.
    const double target =
        std::clamp(std::isnan(toSeconds) ? 0.0 : toSeconds, 0.0, std::max(trackDuration_ - 0.05, 0.0));
    const bool wasPaused = isPausedManually_;
    const MusicTrackItem track = *currentTrack_;
    // A seek is a fresh start at the target, and a manual pause is put back afterwards.
    play(track, target);
    if (wasPaused) {
        pause();
    }
}

void MusicPlayerEngine::applyMasterState(bool active, double masterVolume, double melodyVolume,
                                         double melodyPitch) {
    // The values are stored and applied before the track is looked at, so they also hold for
    // whatever plays later.
    lastMasterActive_ = active;
    lastMasterVolume_ = masterVolume;
    lastMelodyVolume_ = melodyVolume;
    lastMelodyPitch_ = melodyPitch;
    applyVolumeAndRate();
    if (!currentTrack_ || currentTrack_->kind == MusicTrackKind::builtinSynth) {
        return;
    }
    if (!active) {
        if (!isPlayingState_ || isPausedByMasterOff_) {
            return;
        }
        const double position = playbackPosition();
        isPausedByMasterOff_ = true;
        // If the user had already paused, the transport is stopped and only the held position has
        // to be recorded.
        holdAt(position, !isPausedManually_);
        return;
    }
    if (!isPlayingState_ || !isPausedByMasterOff_) {
        return;
    }
    isPausedByMasterOff_ = false;
    // A manual pause outlasts the master switch; resume() carries on from here.
    if (isPausedManually_) {
        return;
    }
    const double position = clampToDuration(pausedPositionSnapshot_.value_or(lastKnownPlaybackPosition_));
    synth_.setRealMusicActive(true);
    bool resumed = false;
    if (isAudio()) {
        if (currentAudioFilePending_) {
            // Still opening: it starts playing when the worker answers.
            pausedPositionSnapshot_.reset();
            return;
        }
        if (node_ && currentAudioFile_ && graphEngineRunning()) {
            pausedPositionSnapshot_.reset();
            setTapPosition(position, true);
            if (!node_->isPlayerPlaying()) {
                node_->playPlayer();
            }
            resumeResynthSteps(position);
            resumed = true;
        }
    } else if (!node_ || !midiGraphAttached_ || !sequence_) {
        play(*currentTrack_, position);
        resumed = true;
    } else if (graphEngineRunning()) {
        // The sequencer was stopped for the hold, so its position is set before it starts; the
        // poll timer follows once it runs.
        pausedPositionSnapshot_.reset();
        setTapPosition(pausedMidiPosition_, true);
        node_->setSequencerPosition(pausedMidiPosition_);
        applyVolumeAndRate();
        node_->startSequencer();
        startMidiPollTimer(playbackToken_);
        resumed = true;
    }
    if (resumed) {
        startWaveGateIfUnsettled();
        return;
    }
    // The graph can't go on now (the engine stopped or is another one): the track waits here.
    waitForEngineAt(isMidi() ? pausedMidiPosition_ : position);
}

void MusicPlayerEngine::resume() {
    if (!isPlayingState_ || !isPausedManually_ || !currentTrack_ ||
        currentTrack_->kind == MusicTrackKind::builtinSynth) {
        return;
    }
    const double o = clampToDuration(pausedPositionSnapshot_.value_or(lastKnownPlaybackPosition_));
    isPausedManually_ = false;
    // The master is still off: the manual pause ends, but the position stays held for
    // applyMasterState to continue from.
    if (isPausedByMasterOff_ || !lastMasterActive_) {
        pausedPositionSnapshot_ = o;
        lastKnownPlaybackPosition_ = o;
        return;
    }
    if (isAudio() && currentAudioFilePending_) {
        pausedPositionSnapshot_.reset(); // it starts playing when the worker answers
        return;
    }
    const MusicTrackItem track = *currentTrack_;
    // Without a usable graph nothing can be continued in place, so the track is started anew at
    // the held position.
    if (!graphAttached_ || (isAudio() && (!node_ || graphEngine_ == 0 || !currentAudioFile_))) {
        play(track, o);
        return;
    }
    synth_.setRealMusicActive(true);
    applyVolumeAndRate();
    if (isAudio()) {
        if (graphEngineRunning()) {
            // The tap and the stored positions are set up before the player starts, so its first
            // sound is already tracked.
            installAnalysisTap();
            pausedPositionSnapshot_.reset();
            lastKnownPlaybackPosition_ = o;
            setTapPosition(o, true);
            if (!node_->isPlayerPlaying()) {
                node_->playPlayer();
            }
            resumeResynthSteps(o);
        } else {
            waitForEngineAt(o);
            return;
        }
    } else if (!node_ || !sequence_) {
        play(track, o);
    } else if (graphEngineRunning()) {
        installAnalysisTap();
        pausedPositionSnapshot_.reset();
        lastKnownPlaybackPosition_ = pausedMidiPosition_;
        setTapPosition(pausedMidiPosition_, true);
        node_->setSequencerPosition(pausedMidiPosition_);
        node_->startSequencer();
        startMidiPollTimer(playbackToken_);
    } else {
        waitForEngineAt(pausedMidiPosition_);
        return;
    }
    startWaveGateIfUnsettled();
}

void MusicPlayerEngine::resumeResynthSteps(double position) {
    if (!audioResynthEnabled_ || !isUserAudio()) {
        return;
    }
    // The cursor is placed anew for the position, and the accent mark goes one second back so the
    // first step gets its accent.
    realtimeResynthCursor_ = firstResynthStepAtOrAfter(position);
    lastResynthAccentPos_ = position - 1;
    if (!activeResynthSteps_.empty()) {
        startResynthPollTimer(playbackToken_);
    }
}

// ---- engine changes ----

void MusicPlayerEngine::handleEngineWillStop() {
    if (isPlayingState_ && currentTrack_ && currentTrack_->kind != MusicTrackKind::builtinSynth) {
        const double p = playbackPosition();
        // Read while the graph still runs, then written to the audio and the MIDI fields alike, so
        // either kind of track can be picked up again.
        lastKnownPlaybackPosition_ = seekOffsetSeconds_ = pausedMidiPosition_ = p;
        if (isPausedManually_ || isPausedByMasterOff_) {
            pausedPositionSnapshot_ = p;
        }
        setTapPosition(p, false);
        // The flag and the new token make handlePlaybackCompletion ignore completions caused by
        // stopping the nodes below. isPlayingState_ stays true, which tells
        // handleEngineReconfigured to continue.
        isReconfiguringEngine_ = true;
        renewToken();
    }
    removeAnalysisTap();
    invalidate(resynthPollTimer_);
    stopPlayerAndSequencer();
}

void MusicPlayerEngine::handleEngineReconfigured() {
    const bool wasPlaying = isPlayingState_;
    const bool manual = isPausedManually_;
    const bool held = isPausedByMasterOff_;
    const std::optional<MusicTrackItem> track = currentTrack_;
    double p = playbackPosition();
    {
        std::lock_guard guard(energyLock);
        // With the engine stopped the live clocks may no longer answer, so the furthest of the
        // stored positions counts.
        p = std::max({p, seekOffsetSeconds_, lastKnownPlaybackPosition_, tapTrackedPositionSeconds});
    }
    if (!wasPlaying || !track || track->kind == MusicTrackKind::builtinSynth) {
        teardownGraph();
        isReconfiguringEngine_ = false;
        return;
    }
    p = clampToDuration(p);
    // An engine is available: a track that was playing starts again at p, while a manually paused
    // one only gets its position stored and waits for resume().
    if (synth_.musicEngineAndFormat()) {
        teardownGraph();
        isReconfiguringEngine_ = false;
        if (manual) {
            isPlayingState_ = true;
            isPausedManually_ = true;
            seekOffsetSeconds_ = lastKnownPlaybackPosition_ = pausedMidiPosition_ = p;
            pausedPositionSnapshot_ = p;
            setTapPosition(p, false);
        } else {
            play(*track, p);
        }
        return;
    }
    teardownGraph();
    isReconfiguringEngine_ = false;
    // No engine yet: both pause flags and the position are restored, so a later change or resume
    // can go on from the same place.
    isPlayingState_ = true;
    isPausedManually_ = manual;
    isPausedByMasterOff_ = held;
    seekOffsetSeconds_ = lastKnownPlaybackPosition_ = pausedMidiPosition_ = p;
    if (manual || held) {
        pausedPositionSnapshot_ = p;
    }
    setTapPosition(p, false);
    if (!manual && !held && lastMasterActive_) {
        synth_.setRealMusicActive(true);
    }
}

// ---- wave gate ----

void MusicPlayerEngine::setWaveAudioGateMode(bool on) {
    if (on == waveAudioGateMode_) {
        return;
    }
    waveAudioGateMode_ = on;
    if (!on) {
        invalidate(waveGateDecayTimer_);
        waveAudioEnvelope_ = waveAudioTarget_ = 1.0f;
    } else {
        // Starts slightly above the rest level of 0.82, so the decay timer has a small fade to
        // run. Switching the mode off sets both values to full level.
        waveAudioEnvelope_ = waveAudioTarget_ = 0.84f;
        startWaveGateDecayTimerIfNeeded();
    }
    applyVolumeAndRate();
}

void MusicPlayerEngine::startWaveGateDecayTimerIfNeeded() {
    // A timer value of 0 means that none is running; this keeps a second one from being started
    // beside it.
    if (waveGateDecayTimer_ != 0 || !waveAudioGateMode_ || !isActivelyPlaying()) {
        return;
    }
    armTimer(&MusicPlayerEngine::waveGateDecayTimer_, 0.04,
             [](MusicPlayerEngine& self) { self.waveGateDecayTick(); });
}

void MusicPlayerEngine::waveGateDecayTick() {
    if (!waveAudioGateMode_ || !isActivelyPlaying()) {
        invalidate(waveGateDecayTimer_);
        return;
    }
    // Each 40 ms tick lowers the target by up to 0.012 and moves the envelope 16 % of the way to
    // it. From 0.84 the target goes to 0.828 and the envelope to about 0.838.
    waveAudioTarget_ = std::max(waveAudioTarget_ - 0.012f, kGateRest);
    if (std::abs(waveAudioTarget_ - waveAudioEnvelope_) > 0.001f || waveAudioTarget_ - kGateRest > 0.001f) {
        waveAudioEnvelope_ += (waveAudioTarget_ - waveAudioEnvelope_) * 0.16f;
        applyVolumeAndRate();
        return;
    }
    // Close enough: both values are set exactly to rest and the timer ends itself.
    waveAudioEnvelope_ = waveAudioTarget_ = kGateRest;
    applyVolumeAndRate();
    invalidate(waveGateDecayTimer_);
}

std::optional<double> MusicPlayerEngine::currentChordNoteFrequency(double fraction) const {
    if (!isPlayingState_ || !currentTrack_) {
        return std::nullopt;
    }
    const std::vector<ParsedMidiChordStep>* steps = nullptr;
    std::size_t c = 0;
    if (isAudio()) {
        if (!audioResynthEnabled_ || activeResynthSteps_.empty()) {
            return std::nullopt;
        }
        steps = &activeResynthSteps_;
        // The cursor names the next step to play, so the one before it is sounding now.
        c = realtimeResynthCursor_ > 0 ? realtimeResynthCursor_ - 1 : 0;
    } else if (isMidi()) {
        if (parsedMidiSteps_.empty()) {
            return std::nullopt;
        }
        steps = &parsedMidiSteps_;
        c = realtimeMidiStepCursor_ >= 1
                ? realtimeMidiStepCursor_ - 1
                : (interactiveMidiStepCursor_ > 0 ? interactiveMidiStepCursor_ - 1 : 0);
    } else {
        return std::nullopt;
    }
    const std::size_t n = steps->size();
    // The cursor may stand past the last step, or the list may be shorter than it expects.
    const std::size_t r = std::min(c, n - 1);
    std::set<int> notes;
    // Collects the notes of the previous, current and next step. The set sorts them and drops
    // duplicates, so a larger fraction picks a higher note.
    for (std::size_t i = r > 0 ? r - 1 : 0; i <= std::min(r + 1, n - 1); ++i) {
        for (const MidiStepNote& note : (*steps)[i].notes) {
            notes.insert(note.note);
        }
    }
    if (notes.empty()) {
        return std::nullopt;
    }
    const auto count = static_cast<std::int64_t>(notes.size());
    // With five notes, 0.5 picks index 2, the middle one; 1.0 would give 5 and is held at 4.
    const std::int64_t k = std::clamp<std::int64_t>(
        static_cast<std::int64_t>(fraction * static_cast<double>(count)), 0, count - 1);
    const int note = *std::next(notes.begin(), k);
    double f = 440 * std::pow(2.0, (note - 69) / 12.0) * pitchFactor(lastMelodyPitch_);
    // Shifts by octaves into 245 to 510 Hz. The range is slightly wider than an octave, so halving
    // can't fall below it: 880 Hz becomes 440, and 110 Hz also becomes 440.
    while (f > 510) {
        f /= 2;
    }
    while (f < 245) {
        f *= 2;
    }
    return f;
}
