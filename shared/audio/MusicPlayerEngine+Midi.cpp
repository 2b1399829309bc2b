// MIDI files as chord steps: parsing, the realtime step player and its poll, the end of a MIDI file,
// wave-driven stepping and track durations. Main thread, except the pure parsing and measuring.
#include "shared/audio/MusicPlayerEngine.h"

#include "shared/audio/AudioFileDecoder.h"
#include "shared/audio/LakeAudioSynth.h"
#include "shared/audio/MusicRenderNode.h"
#include "shared/audio/StandardMidiFile.h"

#include "platform/Files.h"

#include <algorithm>
#include <cmath>

namespace {

double frac(double x) {
    return x - std::floor(x);
}

// The highest note of a step (the first of equal ones).
const MidiStepNote* topNote(const ParsedMidiChordStep& step) {
    const MidiStepNote* top = nullptr;
    for (const MidiStepNote& n : step.notes) {
        if (top == nullptr || n.note > top->note) {
            top = &n;
        }
    }
    return top;
}

std::size_t firstStepAtOrAfter(const std::vector<ParsedMidiChordStep>& steps, double t) {
    return static_cast<std::size_t>(
        std::find_if(steps.begin(), steps.end(),
                     [t](const ParsedMidiChordStep& s) { return s.timeSeconds >= t; }) -
        steps.begin());
}

std::vector<std::pair<std::uint8_t, std::uint8_t>> chordOf(const ParsedMidiChordStep& step) {
    std::vector<std::pair<std::uint8_t, std::uint8_t>> notes;
    notes.reserve(step.notes.size());
    for (const MidiStepNote& n : step.notes) {
        notes.emplace_back(n.note, n.vel);
    }
    return notes;
}

} // namespace

MusicPlayerEngine::ParsedMidi MusicPlayerEngine::parseMidiData(std::string_view bytes) {
    const auto file = StandardMidiFile::read(bytes);
    if (!file) {
        return {};
    }
    return {file->chordSteps(), file->durationSeconds()};
}

MusicPlayerEngine::ParsedMidi MusicPlayerEngine::parseMidiFile(const std::filesystem::path& file,
                                                               std::size_t maxBytes) {
    const auto bytes = platform::readFileBytes(file, maxBytes, platform::FileOwner::anyone);
    if (!bytes || bytes->size() <= 13) {
        return {};
    }
    return parseMidiData(*bytes);
}

// ---- the poll ----

void MusicPlayerEngine::startMidiPollTimer(PlaybackToken token) {
    invalidate(midiPollTimer_);
    armTimer(&MusicPlayerEngine::midiPollTimer_, 0.025,
             [token](MusicPlayerEngine& self) { self.pollMidiPlayback(token); });
}

void MusicPlayerEngine::pollMidiPlayback(PlaybackToken token) {
    if (token != playbackToken_) {
        return;
    }
    if (!isPlayingState_ || isPausedManually_ || isPausedByMasterOff_ || !node_ || !sequence_) {
        return;
    }
    advanceRealtimeMidiSteps();
    const double c = node_->sequencerPosition();
    const double d = trackDuration_;
    lastKnownPlaybackPosition_ = d > 0 ? std::min(std::max(c, 0.0), d) : std::max(c, 0.0);
    double threshold = 0.25 * d < 0.08 ? d - 0.25 * d : d - 0.08;
    threshold = std::max(threshold, 0.02);
    if (d > 0.05 && c >= threshold) {
        invalidate(midiPollTimer_);
        node_->stopSequencer();
        isPlayingState_ = false;
        synth_.setRealMusicActive(false);
        handleTrackFinished(token);
    }
}

void MusicPlayerEngine::advanceRealtimeMidiSteps() {
    if (!isMidi() || !node_ || !node_->isSequencerPlaying() || parsedMidiSteps_.empty()) {
        return;
    }
    const double v = std::max(node_->sequencerPosition(), 0.0);
    const double d = trackDuration_;
    lastKnownPlaybackPosition_ = d > 0 ? std::min(v, d) : v;
    const std::size_t count = parsedMidiSteps_.size();
    if (realtimeMidiStepCursor_ > 0 && v < 0.15 &&
        parsedMidiSteps_[std::min(realtimeMidiStepCursor_, count) - 1].timeSeconds > 1.0) {
        realtimeMidiStepCursor_ = 0; // the sequencer looped
        lastMidiAccentPos_ = -10;
    }
    const bool viaSynth = soundFontPath_.empty();
    const double now = uptime();
    const double pitch = std::isnan(lastMelodyPitch_) ? 1.0 : std::clamp(lastMelodyPitch_, 0.6, 1.6);
    while (realtimeMidiStepCursor_ < count &&
           parsedMidiSteps_[realtimeMidiStepCursor_].timeSeconds <= v + 0.025) {
        const ParsedMidiChordStep& step = parsedMidiSteps_[realtimeMidiStepCursor_++];
        if (step.timeSeconds <= v - 0.18 || step.notes.empty()) {
            continue; // 180 ms late or more: dropped
        }
        const MidiStepNote& top = *topNote(step);
        const int band = top.note > 81 ? 7 : (top.note < 35 ? 0 : (top.note - 40) / 6);
        const double strength = std::clamp(top.vel / 100.0, 0.82, 1.02);
        const double pn = std::clamp((top.note - 40) / 48.0, 0.0, 1.0);
        if (viaSynth) {
            synth_.playMidiChord(chordOf(step), (pn - 0.5) * 0.7, 0.92);
        }
        const double gap = step.timeSeconds - lastMidiAccentPos_;
        const bool accent = (top.note < 56 || top.vel < 70) ? gap >= 0.95 : gap >= 0.55;
        double nx = 0.5;
        double ny = 0.24;
        double freq = 246.94;
        if (accent) {
            lastMidiAccentPos_ = step.timeSeconds;
            const auto k = static_cast<double>(++midiAccentStepCounter_);
            const double vn = std::min(top.vel / 127.0, 1.0);
            nx = std::clamp(0.18 + 0.64 * pn + 0.14 * (frac(0.6180339 * k) - 0.5) +
                                0.05 * std::sin(0.37 * top.note + 1.73 * k),
                            0.15, 0.85);
            ny = std::clamp(0.14 + 0.22 * (0.6 * pn + 0.4 * (1 - vn)) + 0.08 * (frac(0.381966 * k) - 0.5),
                            0.12, 0.38);
            freq = 440 * std::pow(2.0, (top.note - 69) / 12.0) * pitch;
        }
        std::lock_guard guard(energyLock);
        const auto flow = static_cast<float>(0.56 * strength);
        latestMidiSoftFlow =
            now - latestMidiSoftFlowUptime > 0.08 ? flow : std::max(latestMidiSoftFlow, flow);
        latestMidiSoftFlowUptime = now;
        if (accent) {
            writeStepOnsetLocked(band, strength, nx, ny, freq, now);
        }
    }
}

void MusicPlayerEngine::writeStepOnsetLocked(int band, double strength, double nx, double ny, double freqHz,
                                             double now) {
    ++onsetSequence;
    latestOnsetBand = band;
    latestOnsetStrength = static_cast<float>(strength);
    latestOnsetNx = static_cast<float>(nx);
    latestOnsetNy = static_cast<float>(ny);
    latestOnsetFreqHz = freqHz;
    latestOnsetTimestampUptime = now;
    latestOnsetIsMidi = true;
}

// ---- wave-driven stepping ----

void MusicPlayerEngine::stepByWave(const MusicTrackItem& track, float strength, float pan, bool advance) {
    if (!lastMasterActive_ || track.kind == MusicTrackKind::builtinSynth) {
        return;
    }
    const bool same = currentTrack_ && currentTrack_->id == track.id;
    if (isPlayingState_ && same) {
        if (advance && isPausedManually_) {
            resume();
        }
    } else {
        play(track, same ? playbackPosition() : 0.0);
    }
    waveAudioTarget_ = std::max(waveAudioTarget_, std::clamp(0.82f + 0.24f * strength, 0.88f, 1.06f));
    if (waveAudioGateMode_) {
        startWaveGateDecayTimerIfNeeded();
    }
    if (!advance || track.kind != MusicTrackKind::midiFile) {
        return;
    }
    if (parsedMidiSteps_.empty() || parsedMidiTrackId_ != track.id) {
        // Reading a large file and building its steps takes long: a worker does it, and the step is
        // played when its steps arrive.
        loadMidiStepsForWave(track, strength, pan);
        return;
    }
    playWaveMidiStep(strength, pan);
}

void MusicPlayerEngine::loadMidiStepsForWave(const MusicTrackItem& track, float strength, float pan) {
    if (midiStepsLoadingTrackId_ == track.id) {
        return; // already on its way; this wave's step is the one that waits
    }
    const auto url = resolveTrackURL(track);
    if (!url) {
        return;
    }
    midiStepsLoadingTrackId_ = track.id;
    ++pendingLoads_;
    std::weak_ptr<int> alive = lifeToken_;
    const std::size_t cap = options_.maxMidiFileBytes;
    launchWorker([this, alive, url = *url, id = track.id, cap, strength, pan](Worker&) {
        auto steps = std::make_shared<std::vector<ParsedMidiChordStep>>(parseMidiFile(url, cap).steps);
        mainQueue_.postAfter(0, [this, alive, id, steps, strength, pan] {
            if (!alive.lock()) {
                return;
            }
            --pendingLoads_;
            if (midiStepsLoadingTrackId_ != id) {
                return;
            }
            midiStepsLoadingTrackId_.clear();
            // Only while that track is still the current one: the steps of another are never replaced.
            if (!currentTrack_ || currentTrack_->id != id) {
                return;
            }
            if (parsedMidiSteps_.empty() || parsedMidiTrackId_ != id) {
                parsedMidiSteps_ = std::move(*steps);
                parsedMidiTrackId_ = id;
                interactiveMidiStepCursor_ = 0;
            }
            if (lastMasterActive_) {
                playWaveMidiStep(strength, pan);
            }
        });
    });
}

void MusicPlayerEngine::playWaveMidiStep(float strength, float pan) {
    if (parsedMidiSteps_.empty()) {
        return;
    }
    const std::size_t count = parsedMidiSteps_.size();
    const bool sequencing = node_ && node_->isSequencerPlaying();
    std::size_t t = (interactiveMidiStepCursor_ + 1) % count;
    if (sequencing) {
        const std::size_t t0 = firstStepAtOrAfter(parsedMidiSteps_, playbackPosition());
        if (t0 < count && (t0 > interactiveMidiStepCursor_ ? t0 - interactiveMidiStepCursor_
                                                           : interactiveMidiStepCursor_ - t0) >= 7) {
            t = t0;
        }
    }
    interactiveMidiStepCursor_ = t;
    const ParsedMidiChordStep& step = parsedMidiSteps_[t];
    std::vector<std::pair<std::uint8_t, std::uint8_t>> notes;
    double gain = 0;
    if (sequencing) {
        if (const MidiStepNote* top = topNote(step)) {
            notes.emplace_back(top->note, top->vel);
        }
        gain = std::clamp(0.42 * strength, 0.24, 0.52);
    } else {
        notes = chordOf(step);
        gain = std::clamp(0.68 * strength, 0.38, 0.85);
    }
    synth_.playMidiChord(notes, (pan - 0.5) * 1.05, gain);
}

// ---- durations ----

void MusicPlayerEngine::loadTrackDuration(const std::filesystem::path& file, MusicTrackKind kind,
                                          std::function<void(double)> done) {
    ++pendingLoads_;
    std::weak_ptr<int> alive = lifeToken_;
    launchWorker([this, alive, file, kind, done = std::move(done)](Worker&) {
        const double seconds = measureTrackDuration(file, kind);
        mainQueue_.postAfter(0, [this, alive, seconds, done] {
            if (!alive.lock()) {
                return;
            }
            --pendingLoads_;
            if (done) {
                done(seconds);
            }
        });
    });
}

double MusicPlayerEngine::measureTrackDuration(const std::filesystem::path& file, MusicTrackKind kind) {
    switch (kind) {
    case MusicTrackKind::builtinSynth:
        return 0;
    case MusicTrackKind::audioFile: {
        auto decoder = AudioFileDecoder::open(file);
        if (!decoder || !(decoder->info().sampleRate > 0)) {
            return 0;
        }
        std::int64_t frames = decoder->info().announcedFrames;
        if (frames <= 0) {
            std::vector<float> l;
            std::vector<float> r;
            for (std::int64_t got = 1; got > 0;) {
                l.clear();
                r.clear();
                got = decoder->read(65536, l, r);
                frames += got;
            }
        }
        return static_cast<double>(frames) / decoder->info().sampleRate;
    }
    case MusicTrackKind::midiFile: {
        // The sequencer's length is the file's own: the last tick of its longest track.
        const auto bytes = platform::readFileBytes(file, kMaxMidiFileBytes, platform::FileOwner::anyone);
        if (!bytes) {
            return 0;
        }
        const auto parsed = StandardMidiFile::read(*bytes);
        return parsed ? parsed->durationSeconds() : 0;
    }
    }
    return 0;
}
