// The operations that make a sound: chimes, drops, droplets, MIDI chords, melody steps and the arming of
// the ambient bursts, and the note-name table. Main thread.
#include "shared/audio/LakeAudioSynth.h"
#include "shared/audio/SynthDSP.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

bool isFinite(double v) {
    return std::isfinite(v);
}

// Bass notes follow the pitch setting only a little: at most 8 % up.
double bassPitch(double pitch) {
    return std::min(0.28 * pitch + 0.72, 1.08);
}

} // namespace

double LakeAudioSynth::nextMainRandomLocked() {
    return (SynthDSP::xorshiftSigned(mainRngState) + 1) * 0.5;
}

void LakeAudioSynth::queueDelayedChime(double delaySeconds, SynthVoiceKind kind, double freq, double decaySec,
                                       double amp, double pan) {
    postWeakly(delaySeconds, [=](LakeAudioSynth& self) {
        {
            std::lock_guard guard(self.lock);
            self.queueVoiceLocked(kind, freq, decaySec, amp, pan);
            ++self.activityEpoch;
        }
        self.ensureEngineRunning();
    });
}

void LakeAudioSynth::playCelestialChime(bool force) {
    static constexpr std::array<double, 7> notes{82.41, 123.47, 185.0, 207.65, 246.94, 329.63, 369.99};
    double pitch = 1;
    double vol = 1;
    {
        std::lock_guard guard(lock);
        if (!force && !(masterGainTarget > 0.001 && mixer.celestialEnabled)) {
            return;
        }
        pitch = std::clamp(mixer.celestialPitch, 0.6, 1.6);
        vol = std::max(mixer.celestialVolume, 0.04);
        queueVoiceLocked(SynthVoiceKind::bass, notes[0] * bassPitch(pitch), 4.2, 0.17 * vol, 0);
        ++activityEpoch;
    }
    ensureEngineRunning();
    for (int i = 1; i < 7; ++i) {
        const double delay = i < 2 ? i * 0.06 : i * 0.07;
        if (i < 2) {
            queueDelayedChime(delay, SynthVoiceKind::bass, notes[i] * bassPitch(pitch), 4.2, 0.17 * vol, 0);
        } else {
            queueDelayedChime(delay, SynthVoiceKind::chime, notes[i] * pitch, 3.6, 0.13 * vol,
                              (i - 3) * 0.18);
        }
    }
}

void LakeAudioSynth::playWindChime(bool force) {
    static constexpr std::array<double, 5> notes{246.94, 277.18, 329.63, 369.99, 493.88};
    double pitch = 1;
    double vol = 1;
    {
        std::lock_guard guard(lock);
        if (!force && !(masterGainTarget > 0.001 && mixer.celestialEnabled)) {
            return;
        }
        pitch = std::clamp(mixer.celestialPitch, 0.6, 1.6);
        vol = std::max(mixer.celestialVolume, 0.04);
        pendingBreezeTrigger = true;
        ++activityEpoch;
        ambientAndVoicesIdle = false;
        queueVoiceLocked(SynthVoiceKind::chime, notes[0] * pitch, 2.7, 0.105 * vol, -0.5);
    }
    ensureEngineRunning();
    for (int i = 1; i < 5; ++i) {
        queueDelayedChime(i * 0.085, SynthVoiceKind::chime, notes[i] * pitch, 2.7, 0.105 * vol,
                          i * 0.25 - 0.5);
    }
}

void LakeAudioSynth::triggerBranchRustle(bool force, double nx, double strength) {
    {
        std::lock_guard guard(lock);
        if (!force && !(masterGainTarget > 0.001 && (mixer.petalEnabled || mixer.celestialEnabled))) {
            return;
        }
        pendingRustleTrigger = true;
        pendingRustlePan = std::clamp((nx - 0.5) * 1.15, -0.78, 0.78);
        pendingRustleStrength = std::clamp(strength, 0.25, 1.25);
        ++activityEpoch;
        ambientAndVoicesIdle = false;
    }
    ensureEngineRunning();
}

void LakeAudioSynth::triggerSnowShake(bool force, double nx, double strength) {
    {
        std::lock_guard guard(lock);
        if (!force && !(masterGainTarget > 0.001 && mixer.waterEnabled)) {
            return;
        }
        const double level = std::clamp(mixer.waterVolume, 0.05, 1.5);
        const double pitchBase = std::clamp(mixer.waterPitch, 0.5, 1.5) * 0.65;
        const double r = nextMainRandomLocked();
        pendingSnowShakeTrigger = true;
        pendingSnowShakePan = std::clamp((nx - 0.5) * 1.35, -0.82, 0.82);
        pendingSnowShakeStrength = std::clamp(strength * level, 0.02, 1.8) * 0.32;
        pendingSnowShakePitch = (0.93 + 0.14 * r) * pitchBase;
        ++activityEpoch;
        ambientAndVoicesIdle = false;
    }
    ensureEngineRunning();
}

void LakeAudioSynth::previewRainSound() {
    std::int64_t mode = 0;
    {
        std::lock_guard guard(lock);
        pendingRainPreview = true;
        ++activityEpoch;
        ambientAndVoicesIdle = false;
        mode = rainSoundModeIndex;
    }
    requestRainMode(mode);
    ensureEngineRunning();
}

void LakeAudioSynth::addSkimEnergy(double value) {
    {
        std::lock_guard guard(lock);
        if (!(masterGainTarget > 0.001 && mixer.waterEnabled)) {
            return;
        }
        pendingSkimFloor = std::min(std::max(pendingSkimFloor, mixer.waterVolume * 0.4 * value * 0.45), 1.0);
        ++activityEpoch;
        ambientAndVoicesIdle = false;
    }
    ensureEngineRunning();
}

void LakeAudioSynth::playWaterDrop(bool isDrag, bool force, double nx, double strength) {
    const double base = strength < 1 ? 185 + 125 * (1 - std::max(strength, 0.0)) : 185.0;
    playWaterDropVoice(force, base, isDrag ? 0.075 : 0.165, isDrag ? 0.16 : 0.26, nx);
}

void LakeAudioSynth::playWaterDropVoice(bool force, double baseHz, double gainFactor, double skimFactor,
                                        double nx) {
    {
        std::lock_guard guard(lock);
        const double r = nextMainRandomLocked();
        if (!force && !(masterGainTarget > 0.001 && mixer.waterEnabled)) {
            return;
        }
        const double pitch = std::clamp(mixer.waterPitch, 0.6, 1.6);
        const double vol = std::max(mixer.waterVolume, 0.04);
        queueVoiceLocked(SynthVoiceKind::drop, std::clamp(pitch * (baseHz + 22 * r), 45.0, 4200.0), 0.2,
                         gainFactor * vol, std::clamp((nx - 0.5) * 1.3, -0.9, 0.9));
        pendingSkimAdd = std::min(pendingSkimAdd + skimFactor * vol, 1.0);
        ++activityEpoch;
    }
    ensureEngineRunning();
}

void LakeAudioSynth::playLoopDroplet(double nx, double depth, double noteHz, double velocity) {
    const double d = isFinite(depth) ? std::clamp(depth, 0.0, 1.0) : 0.35;
    double pan = isFinite(nx) ? (std::clamp(nx, 0.0, 1.0) - 0.5) * 1.25 : 0.0;
    const double hz = isFinite(noteHz) ? std::clamp(noteHz, 110.0, 2400.0) : 329.63;
    const double v = isFinite(velocity) ? std::clamp(velocity, 0.2, 1.2) : 0.82;
    {
        std::lock_guard guard(lock);
        const double w =
            masterGainTarget > 0.001 && mixer.waterEnabled ? std::clamp(mixer.waterVolume, 0.0, 1.6) : 0.0;
        const double m = masterGainTarget > 0.001 ? std::clamp(mixer.melodyVolume, 0.0, 1.6) : 0.0;
        if (!(w > 0.001) && !(m > 0.001)) {
            return;
        }
        const double f = std::clamp(hz * std::clamp(mixer.melodyPitch, 0.6, 1.6), 90.0, 3200.0);
        pan = std::clamp(pan, -0.9, 0.9);
        if (w > 0.001) {
            queueVoiceLocked(SynthVoiceKind::drop,
                             std::clamp(0.64 * f * (0.96 + 0.06 * (1 - d)), 75.0, 2600.0), 0.21,
                             0.135 * w * v, pan);
            pendingSkimAdd = std::min(pendingSkimAdd + 0.12 * w * v, 1.0);
        }
        if (m > 0.001) {
            queueVoiceLocked(SynthVoiceKind::chime, f, 2.45, 0.155 * m * v, pan);
        }
        ++activityEpoch;
    }
    ensureEngineRunning();
}

void LakeAudioSynth::playMidiChord(const std::vector<std::pair<std::uint8_t, std::uint8_t>>& notes,
                                   double pan, double gain) {
    if (notes.empty()) {
        return;
    }
    std::vector<std::pair<std::uint8_t, std::uint8_t>> sorted = notes;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    if (sorted.size() > 4) {
        sorted.resize(4);
    }
    {
        std::lock_guard guard(lock);
        if (!(masterGainTarget > 0.001)) {
            return;
        }
        const double g = std::clamp(gain, 0.35, 1.35) * std::max(mixer.melodyVolume, 0.0);
        const double pitch = std::clamp(mixer.melodyPitch, 0.6, 1.6);
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            const int n = sorted[i].first;
            const double f = 440 * std::pow(2.0, (n - 69) / 12.0);
            const double level = std::clamp(sorted[i].second / 127.0, 0.25, 1.0);
            if (n <= 54) {
                queueVoiceLocked(SynthVoiceKind::bass, std::max(f * bassPitch(pitch), 45.0), 4.2,
                                 level * 0.14 * g, 0);
            } else {
                queueVoiceLocked(SynthVoiceKind::chime, std::max(f * pitch, 55.0), 3.9,
                                 level * (i == 0 ? 0.17 : 0.105) * g,
                                 std::clamp(pan + (static_cast<double>(i) - 1) * 0.08, -0.85, 0.85));
            }
        }
        ++activityEpoch;
    }
    ensureEngineRunning();
}

void LakeAudioSynth::playMelodyStep(const MelodyStepRequest& step) {
    const std::optional<double> note = frequency(step.note);
    const std::optional<double> bass = frequency(step.bass);
    const std::optional<double> grace = frequency(step.grace);
    std::vector<double> harmony;
    for (std::size_t i = 0; i < step.harmony.size() && i < 2; ++i) {
        if (const auto h = frequency(step.harmony[i])) {
            harmony.push_back(*h);
        }
    }
    if (!note && !bass && !step.force) {
        return;
    }
    const bool arpeggio = step.arpSpread > 0.002;
    bool wake = false;
    {
        std::lock_guard guard(lock);
        if (!step.force && !(masterGainTarget > 0.001)) {
            return;
        }
        const double mv = std::max(mixer.melodyVolume, 0.0);
        const double pitch = std::clamp(mixer.melodyPitch, 0.6, 1.6);
        const double v = step.velocity;
        if (grace) {
            queueVoiceLocked(SynthVoiceKind::chime, std::max(*grace * pitch, 55.0), 1.8, 0.095 * v * mv,
                             std::clamp(step.pan - 0.08, -0.85, 0.85));
        }
        if (bass) {
            queueVoiceLocked(SynthVoiceKind::bass, *bass * bassPitch(pitch), 3.4, 0.165 * v * mv, 0);
        }
        if (note) {
            queueVoiceLocked(SynthVoiceKind::chime, std::max(*note * pitch, 55.0), 2.9, 0.19 * v * mv,
                             step.pan);
        }
        const bool immediateHarmony = !arpeggio && !harmony.empty();
        if (immediateHarmony) {
            for (std::size_t k = 0; k < harmony.size(); ++k) {
                queueVoiceLocked(SynthVoiceKind::chime, std::max(harmony[k] * pitch, 55.0), 3.1,
                                 0.115 * v * mv, std::clamp(step.pan + (k == 0 ? -0.14 : 0.14), -0.85, 0.85));
            }
        }
        wake = grace || bass || note || immediateHarmony;
        if (wake) {
            ++activityEpoch;
        }
    }
    if (wake) {
        ensureEngineRunning();
    }
    if (arpeggio) {
        const double spacing = std::clamp(step.arpSpread, 0.018, 0.14);
        for (std::size_t k = 0; k < harmony.size(); ++k) {
            const double h = harmony[k];
            const double pan = std::clamp(step.pan + (k == 0 ? -0.14 : 0.14), -0.85, 0.85);
            const double v = step.velocity;
            const bool force = step.force;
            postWeakly((static_cast<double>(k) + 1) * spacing, [=](LakeAudioSynth& self) {
                {
                    std::lock_guard guard(self.lock);
                    if (!force && !(self.masterGainTarget > 0.001)) {
                        return;
                    }
                    self.queueVoiceLocked(SynthVoiceKind::chime,
                                          std::max(h * std::clamp(self.mixer.melodyPitch, 0.6, 1.6), 55.0),
                                          3.1, v * 0.112 * std::max(self.mixer.melodyVolume, 0.05), pan);
                    ++self.activityEpoch;
                }
                self.ensureEngineRunning();
            });
        }
    }
}

const std::vector<std::pair<std::string, double>>& LakeAudioSynth::noteFrequencies() {
    static const std::vector<std::pair<std::string, double>> table = [] {
        static constexpr const char* names[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                  "F#", "G",  "G#", "A",  "A#", "B"};
        std::vector<std::pair<std::string, double>> t;
        auto add = [&t](int semitone, int octave) {
            const int midi = (octave + 1) * 12 + semitone;
            const double hz = 440 * std::pow(2.0, (midi - 69) / 12.0);
            t.emplace_back(std::string(names[semitone]) + std::to_string(octave), std::round(hz * 100) / 100);
        };
        for (int octave = 2; octave <= 5; ++octave) {
            for (int s = 0; s < 12; ++s) {
                add(s, octave);
            }
        }
        for (int s = 0; s <= 4; ++s) {
            add(s, 6);
        }
        add(6, 6);  // F#6
        add(8, 6);  // G#6
        add(9, 6);  // A6
        add(11, 6); // B6
        return t;
    }();
    return table;
}

std::optional<double> LakeAudioSynth::frequency(std::optional<std::string_view> noteName) {
    if (!noteName) {
        return std::nullopt;
    }
    static const std::map<std::string, double, std::less<>> lookup = [] {
        std::map<std::string, double, std::less<>> m;
        for (const auto& [name, hz] : noteFrequencies()) {
            m.emplace(name, hz);
        }
        return m;
    }();
    std::string_view name = *noteName;
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!name.empty() && isSpace(name.front())) {
        name.remove_prefix(1);
    }
    while (!name.empty() && isSpace(name.back())) {
        name.remove_suffix(1);
    }
    if (name.empty()) {
        return std::nullopt;
    }
    if (const auto it = lookup.find(name); it != lookup.end()) {
        return it->second;
    }
    static constexpr std::pair<std::string_view, std::string_view> flats[] = {
        {"Db", "C#"}, {"Eb", "D#"}, {"Gb", "F#"}, {"Ab", "G#"}, {"Bb", "A#"}};
    for (const auto& [flat, sharp] : flats) {
        if (name.starts_with(flat)) {
            std::string sharpName(sharp);
            sharpName += name.substr(flat.size());
            if (const auto it = lookup.find(sharpName); it != lookup.end()) {
                return it->second;
            }
        }
    }
    return std::nullopt;
}
