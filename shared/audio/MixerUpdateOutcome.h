#pragma once

#include "shared/records/AudioMixerConfig.h"

#include <optional>
#include <string>
#include <string_view>

// Pure functions of the engine's coordination, without state.
namespace NimbrelCoordinatorLogic {

// The result of one numeric mixer change sent by the studio.
struct MixerUpdateOutcome {
    AudioMixerConfig updatedMixer;
    // Store updatedMixer.masterVolume under "GlobalMasterVolumePref".
    bool shouldPersistUserDefaultsMasterVolume = false;
    // Save the active theme's profile.
    bool shouldSaveThemeProfile = false;
    // Always false from applyMixerSetting.
    bool shouldWriteSnapshotToDisk = false;
    // "rain", "melody" or none: the short preview sound to play.
    std::optional<std::string> previewEffect;

    friend bool operator==(const MixerUpdateOutcome&, const MixerUpdateOutcome&) = default;
};

// Applies the value of one mixer key to a copy of the mixer, held within the key's
// command limit (integers rounded first, halves away from zero). Unknown keys change nothing, and so
// does a value that is not finite. The six switches are not set here.
MixerUpdateOutcome applyMixerSetting(std::string_view key, double value, bool isTransientDrag,
                                     const AudioMixerConfig& mixer, bool soundAllowed, bool melodyEnabled);

} // namespace NimbrelCoordinatorLogic
