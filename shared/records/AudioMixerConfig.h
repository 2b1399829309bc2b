#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

// The sound settings of the whole system: a master volume and five channels with their switches,
// volumes and pitches, plus the petal size, rain tone and mode, rain-ripple strength, melody
// instrument mode and the music-droplet click. Volumes and pitches are linear factors (1 = nominal);
// consumers apply their own ceilings, declared as a field's `consumer` range where the sound or the
// scene takes one range of it. A plain value compared field by field. The defaults here are the
// reader's defaults for absent keys; the field table below drives everything else.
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

// A closed range of a mixer value.
struct MixerRange {
    double minimum = 0;
    double maximum = 0;

    // `value` held within the range, the upper bound first (so NaN gives the lower bound).
    double limit(double value) const;
    // `value` as a 32-bit float held within the range, the upper bound first (NaN stays NaN).
    float limitFloat(double value) const;

    friend bool operator==(const MixerRange&, const MixerRange&) = default;
};

// The master volume's slider, which also holds the stored setting and the studio's command.
inline constexpr MixerRange kMasterVolumeRange{0.05, 1.4};
// What the sound plays of the master volume, from any source: the synthesizer's gain and the music
// player's level (a negative value is silence).
inline constexpr MixerRange kMasterVolumeSoundRange{0, 1.5};
// What the scene draws of the petal size and the rain ripples' strength, from any source.
inline constexpr MixerRange kPetalSizeScaleSceneRange{0.35, 2.5};
inline constexpr MixerRange kRainRippleStrengthSceneRange{0.05, 2.5};

// How the JSON reader takes a field back.
enum class MixerFieldReading {
    asStored = 1,
    zeroOrTwo, // 0 stays 0, any other whole number reads as 2
    never,     // the field always keeps its default after a read
};

// One field of AudioMixerConfig: its key (the field's name), the member, the range of the studio's
// slider for it, the range a mixer command is held within by the engine's mixer logic (integers are
// rounded first), and the range its consumer (the sound or the scene) holds any value within.
template <class T> struct AudioMixerField {
    std::string_view name;
    T AudioMixerConfig::*member = nullptr;
    std::optional<MixerRange> slider = std::nullopt;
    std::optional<MixerRange> commandLimit = std::nullopt;
    MixerFieldReading reading = MixerFieldReading::asStored;
    std::optional<MixerRange> consumer = std::nullopt;
};

using AnyAudioMixerField =
    std::variant<AudioMixerField<double>, AudioMixerField<bool>, AudioMixerField<std::int64_t>>;

// Every field of AudioMixerConfig in declaration order, which is also the writer's key order and the
// order in which mixer commands are matched.
std::span<const AnyAudioMixerField> audioMixerFields();

// The range of the studio's slider (or chips) for a mixer key; none for a key no slider sends.
std::optional<MixerRange> mixerSliderRange(std::string_view key);
