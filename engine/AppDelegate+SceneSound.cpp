#include "engine/AppDelegate.h"

#include "shared/audio/LakeAudioSynth.h"
#include "shared/audio/MusicPlayerEngine.h"
#include "shared/scene/SharedPond.h"
#include "shared/stage/MetalStageController.h"

#include <QMetaObject>

#include <algorithm>
#include <array>
#include <cmath>

// What the scenes' events sound like, the taps recorded into the looper, and the music driven by
// waves and taps.

namespace {

constexpr std::array<std::array<double, 4>, 4> kFallbackDropletNotes{{
    {123.47, 138.59, 164.81, 185.0},
    {185.0, 220.0, 246.94, 277.18},
    {220.0, 246.94, 277.18, 329.63},
    {246.94, 329.63, 369.99, 440.0},
}};

constexpr std::size_t kMaxLoopEvents = 64;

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

} // namespace

double AppDelegate::fallbackDropletNote(double nx, double ny) {
    const auto cell = [](double fraction, double scale) {
        const double v = std::isfinite(fraction) ? std::floor(scale * fraction) : 0.0;
        return static_cast<std::size_t>(std::clamp(v, 0.0, 3.0));
    };
    return kFallbackDropletNotes[cell(ny, 7)][cell(nx, 4)];
}

std::optional<double> AppDelegate::musicNoteForTap(double nx) const {
    if (!melodyEnabled) {
        return std::nullopt;
    }
    const std::optional<MusicTrackItem> track = currentTrackItem();
    if (!track) {
        return std::nullopt;
    }
    if (track->kind == MusicTrackKind::midiFile ||
        (track->kind == MusicTrackKind::audioFile && audioResynthEnabled)) {
        return musicPlayerInstance ? musicPlayerInstance->currentChordNoteFrequency(nx) : std::nullopt;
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

void AppDelegate::handleStageAudioEvent(const SceneSimulation::AudioEvent& event, int screenIndex) {
    QPointer<AppDelegate> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, event, screenIndex] {
            if (self) {
                self->playSceneEventSound(event, screenIndex);
            }
        },
        Qt::QueuedConnection);
}

void AppDelegate::playSceneEventSound(const SceneSimulation::AudioEvent& event, int screenIndex) {
    if (!isSoundAllowed()) {
        return;
    }
    int leadScreenIndex = 0;
    if (isScreenSaverActive) {
        for (const auto& stage : stages) {
            if (isSaverTarget(*stage)) {
                leadScreenIndex = stage->screenIndex;
                break;
            }
        }
    }

    const std::string& type = event.type;
    const auto playDrop = [&](DropVariant drop) {
        audioSynth->playWaterDropVoice(false, drop.baseHz, drop.gainFactor, drop.skimFactor, event.nx);
    };
    if (type == "water") {
        const bool recording = !event.isDrag && waterDropLooper->isRecording;
        const std::optional<double> note = musicNoteForTap(event.nx);
        audioSynth->playWaterDrop(event.isDrag, false, event.nx, std::max(event.value, 0.0));
        if (recording && waterDropLooper->isRecording) {
            WaterDropLooper& looper = *waterDropLooper;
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
        if (screenIndex == leadScreenIndex) {
            triggerWaveDrivenMelodyStep(false, event.nx, event.value * 0.65, 1.15);
        }
    } else if (type == "moon") {
        audioSynth->playCelestialChime(false);
        triggerWaveDrivenMelodyStep(false, event.nx, 0.85, 0.45);
    } else if (type == "skim") {
        audioSynth->addSkimEnergy(event.value);
    } else if (type == "wind") {
        audioSynth->playWindChime(false);
    } else if (type == "branch_rustle") {
        audioSynth->triggerBranchRustle(false, event.nx, event.value);
    } else if (type == "pine_snow_shake") {
        audioSynth->triggerSnowShake(false, event.nx, event.value);
    } else if (type == "pellet") {
        if (sharedPond) {
            sharedPond->attractNeighbourKoi(screenIndex);
        }
        playDrop({282.5, 0.075, 0.16});
    } else if (type == "koi_gulp") {
        const double s = std::clamp(0.28 + 0.16 * event.value, 0.0, 0.65);
        playDrop({(1 - s) * 125 + 185, 0.075, 0.16});
    } else if (type == "koi_birth") {
        playDrop({266.25, 0.165, 0.26});
    }
}

void AppDelegate::triggerWaveDrivenMelodyStep(bool isStrong, double nx, double strength, double minInterval) {
    if (!isSoundAllowed() || !melodyEnabled) {
        return;
    }
    if (isMusicPaused()) {
        return;
    }
    if (!waveDrivesMusic) {
        return;
    }
    const double now = systemUptime();
    if (now - lastWaveTriggeredStepUptime < minInterval) {
        return;
    }
    lastWaveTriggeredStepUptime = now;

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
    audioSynth->playMelodyStep(request);
}
