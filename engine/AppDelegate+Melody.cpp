#include "engine/AppDelegate.h"

#include "shared/audio/LakeAudioSynth.h"
#include "shared/scene/SharedPond.h"

#include <algorithm>
#include <cmath>

// The built-in melody: songs of short phrases played note by note, the next phrase chosen at random
// away from the ones heard last, with breathing rests and small variations.

namespace {

constexpr std::size_t kPhraseHistoryLength = 6;

template <typename T> const T& elementModulo(const std::vector<T>& items, std::int64_t index) {
    const auto count = static_cast<std::int64_t>(items.size());
    const std::int64_t r = index % count;
    return items[static_cast<std::size_t>(r < 0 ? r + count : r)];
}

} // namespace

std::vector<AppDelegate::MelodyStep> AppDelegate::joinedMelodySteps(const BuiltinAmbientSong& song) {
    return song.joinedSteps();
}

std::optional<AppDelegate::MelodyStep> AppDelegate::melodyStepAtCursor() const {
    if (songs.empty()) {
        return std::nullopt;
    }
    const std::vector<MelodyStep> steps = joinedMelodySteps(elementModulo(songs, currentSongIdx));
    if (steps.empty()) {
        return std::nullopt;
    }
    return elementModulo(steps, melodyCursor);
}

double AppDelegate::nextMelodyVariation() {
    melodyVariationRng = melodyVariationRng * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(melodyVariationRng >> 11) * 0x1.0p-53;
}

void AppDelegate::startMelodyTimer(double interval) {
    stopMelodyTimer();
    melodyTimer = std::make_unique<QTimer>();
    melodyTimer->setSingleShot(true);
    melodyTimer->setTimerType(Qt::PreciseTimer);
    QPointer<AppDelegate> self(this);
    QObject::connect(melodyTimer.get(), &QTimer::timeout, this, [self] {
        if (self) {
            self->melodyTick();
        }
    });
    melodyTimer->start(static_cast<int>(std::lround(std::max(interval, 0.08) * 1000)));
}

void AppDelegate::melodyTick() {
    if (!isSoundAllowed() || !melodyEnabled || builtinMelodyPaused) {
        stopMelodyTimer();
        return;
    }
    if (songs.empty()) {
        return;
    }
    const BuiltinAmbientSong& song = elementModulo(songs, currentSongIdx);
    if (song.phrases.empty()) {
        return;
    }
    const auto phraseCount = static_cast<std::int64_t>(song.phrases.size());
    const auto& phrase = song.phrases[static_cast<std::size_t>(
        std::clamp<std::int64_t>(currentPhraseIdx, 0, phraseCount - 1))];
    if (phrase.empty()) {
        return;
    }
    const auto stepCount = static_cast<std::int64_t>(phrase.size());
    const std::int64_t stepIndex = std::clamp<std::int64_t>(stepInPhraseCursor, 0, stepCount - 1);
    const MelodyStep step = phrase[static_cast<std::size_t>(stepIndex)];

    ++melodyCursor;
    double rest = 0;
    if (stepIndex < stepCount - 1) {
        stepInPhraseCursor = stepIndex + 1;
    } else {
        stepInPhraseCursor = 0;
        std::tie(currentPhraseIdx, rest) = chooseNextPhrase(phraseCount);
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
        audioSynth->playMelodyStep(request);

        if (musicReactiveRipples && !isStatusMenuOpen) {
            for (PondStage* stage : pondStages()) {
                if (!stage->isPictureHidden()) {
                    stage->simulation().applyMusicNote(step.bass.has_value(), static_cast<float>(x),
                                                       static_cast<float>(step.ny), 0.82f);
                }
            }
        }
    }

    const double c = nextMelodyVariation();
    const double pitch = std::clamp(mixerConfig.melodyPitch, 0.65, 1.45);
    const double next = rest + (0.95 + 0.11 * c) * song.interval * step.durBeats / pitch;
    startMelodyTimer(std::max(next, 0.16));
}

std::pair<std::int64_t, double> AppDelegate::chooseNextPhrase(std::int64_t n) {
    if (n < 2) {
        return {0, 0};
    }
    if (recentPhraseHistory == std::vector<std::int64_t>{0}) {
        recentPhraseHistory.push_back(1);
        phrasesSinceBreathRest = 1;
        return {1, 0};
    }
    const std::int64_t window = n == 2 ? 1 : (n <= 4 ? n - 2 : 3);
    const auto recentBegin =
        recentPhraseHistory.end() -
        std::min<std::ptrdiff_t>(window, static_cast<std::ptrdiff_t>(recentPhraseHistory.size()));
    std::vector<std::int64_t> candidates;
    for (std::int64_t i = 0; i < n; ++i) {
        if (std::find(recentBegin, recentPhraseHistory.end(), i) == recentPhraseHistory.end()) {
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

    recentPhraseHistory.push_back(pick);
    if (recentPhraseHistory.size() > kPhraseHistoryLength) {
        recentPhraseHistory.erase(recentPhraseHistory.begin(),
                                  recentPhraseHistory.end() - kPhraseHistoryLength);
    }
    ++phrasesSinceBreathRest;
    if (phrasesSinceBreathRest == 1) {
        return {pick, 0};
    }
    if (phrasesSinceBreathRest == 2 && nextMelodyVariation() >= 0.62) {
        return {pick, 0};
    }
    phrasesSinceBreathRest = 0;
    return {pick, 2.6 + 2.6 * nextMelodyVariation()};
}
