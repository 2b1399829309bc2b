#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The sound settings of the whole system: a master volume and five channels with their switches,
// volumes and pitches, plus the petal size, rain tone and mode, rain-ripple strength, melody
// instrument mode and the music-droplet click. Volumes and pitches are linear factors (1 = nominal);
// consumers apply their own ceilings. A plain value compared field by field.
struct AudioMixerConfig {
    double masterVolume = 1.0;
    bool waterEnabled = true;
    double waterVolume = 1.0;
    double waterPitch = 1.0;
    bool petalEnabled = true;
    bool petalLandingEnabled = false;
    double petalVolume = 1.0;
    double petalPitch = 1.0;
    double petalSizeScale = 1.0;
    bool celestialEnabled = true;
    double celestialVolume = 1.0;
    double celestialPitch = 1.0;
    bool rainSoundEnabled = true;
    double rainVolume = 1.0;
    double rainTone = 1.0;
    std::int64_t rainSoundMode = 0;
    double rainRippleStrength = 1.0;
    double melodyVolume = 1.0;
    double melodyPitch = 1.0;
    std::int64_t melodyInstrumentMode = 2;
    bool musicDropletClickEnabled = false;

    // All 21 keys with their values as stored; none when a factor is not finite (JSON can't hold it).
    std::optional<nlohmann::json> toJSON() const;
    std::optional<nlohmann::ordered_json> toOrderedJSON() const;

    // Every key optional (absent or null: the default). A key of another type, or a fractional or
    // out-of-range number for the two integer keys, makes the record unreadable. melodyInstrumentMode
    // reads as 0 or 2; musicDropletClickEnabled is never read back (always false).
    static std::optional<AudioMixerConfig> fromJSON(const nlohmann::json& object);
    static std::optional<AudioMixerConfig> fromJSON(const nlohmann::ordered_json& object);

    // The field a key names (the field's own name): one of the 13 factors, or one of the six
    // switches; null for any other key.
    double* factorNamed(std::string_view key);
    bool* switchNamed(std::string_view key);

    friend bool operator==(const AudioMixerConfig&, const AudioMixerConfig&) = default;
};

// Pure functions of the engine's coordination, without state.
namespace NimbrelCoordinatorLogic {

// The result of one numeric mixer change sent by the studio.
struct MixerUpdateOutcome {
    double updatedMasterVolume = 1.0;
    AudioMixerConfig updatedMixer;
    // Store updatedMasterVolume under "GlobalMasterVolumePref".
    bool shouldPersistUserDefaultsMasterVolume = false;
    // Save the active theme's profile.
    bool shouldSaveThemeProfile = false;
    // Always false from applyMixerSetting.
    bool shouldWriteSnapshotToDisk = false;
    // "rain", "melody" or none: the short preview sound to play.
    std::optional<std::string> previewEffect;

    friend bool operator==(const MixerUpdateOutcome&, const MixerUpdateOutcome&) = default;
};

// Applies the value of one mixer key to a copy of the mixer and master volume. Unknown keys change
// nothing, and so does a value that is not finite. The six switches are not set here.
MixerUpdateOutcome applyMixerSetting(std::string_view key, double value, bool isTransientDrag,
                                     const AudioMixerConfig& mixer, double masterVolume, bool soundAllowed,
                                     bool melodyEnabled);

} // namespace NimbrelCoordinatorLogic
