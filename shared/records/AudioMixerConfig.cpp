#include "shared/records/AudioMixerConfig.h"

#include "platform/JSONNumbers.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

namespace {

using F = AudioMixerField<double>;
using B = AudioMixerField<bool>;
using I = AudioMixerField<std::int64_t>;
using C = AudioMixerConfig;

constexpr MixerRange kVolume{0.05, 1.5};
constexpr MixerRange kPitch{0.65, 1.45};
constexpr MixerRange kMode{0, 2};

// Slider ranges are those of the studio's mixer tab; command limits those of the engine's mixer logic;
// consumer ranges what the sound or the scene takes of a value from any source, a profile's too.
constexpr AnyAudioMixerField kFields[] = {
    F{"masterVolume", &C::masterVolume, kMasterVolumeRange, std::nullopt, MixerFieldReading::asStored,
      kMasterVolumeSoundRange},
    B{"waterEnabled", &C::waterEnabled},
    F{"waterVolume", &C::waterVolume, kVolume},
    F{"waterPitch", &C::waterPitch, kPitch},
    B{"petalEnabled", &C::petalEnabled},
    B{"petalLandingEnabled", &C::petalLandingEnabled},
    F{"petalVolume", &C::petalVolume},
    F{"petalPitch", &C::petalPitch},
    F{"petalSizeScale", &C::petalSizeScale, MixerRange{0.4, 2.0}, MixerRange{0.4, 2.0},
      MixerFieldReading::asStored, kPetalSizeScaleSceneRange},
    B{"celestialEnabled", &C::celestialEnabled},
    F{"celestialVolume", &C::celestialVolume, kVolume},
    F{"celestialPitch", &C::celestialPitch, kPitch},
    B{"rainSoundEnabled", &C::rainSoundEnabled},
    F{"rainVolume", &C::rainVolume, kVolume},
    F{"rainTone", &C::rainTone, kPitch},
    // Set by the rain style chips, 0, 1 or 2.
    I{"rainSoundMode", &C::rainSoundMode, kMode, kMode},
    // The studio's slider stops at 0.15; the mixer logic itself allows down to 0.1.
    F{"rainRippleStrength", &C::rainRippleStrength, MixerRange{0.15, 2.0}, MixerRange{0.1, 2.0},
      MixerFieldReading::asStored, kRainRippleStrengthSceneRange},
    F{"melodyVolume", &C::melodyVolume, MixerRange{0.0, 1.5}},
    F{"melodyPitch", &C::melodyPitch},
    I{"melodyInstrumentMode", &C::melodyInstrumentMode, std::nullopt, kMode, MixerFieldReading::zeroOrTwo},
    B{"musicDropletClickEnabled", &C::musicDropletClickEnabled, std::nullopt, std::nullopt,
      MixerFieldReading::never},
};

template <typename Json> bool readValue(const Json& object, std::string_view key, double& field) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return true;
    }
    if (!it->is_number()) {
        return false;
    }
    field = it->template get<double>();
    return true;
}

template <typename Json> bool readValue(const Json& object, std::string_view key, bool& field) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return true;
    }
    if (!it->is_boolean()) {
        return false;
    }
    field = it->template get<bool>();
    return true;
}

// A whole number within the 64-bit signed range (with a zero fraction part within ±2^53).
template <typename Json> bool readValue(const Json& object, std::string_view key, std::int64_t& field) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return true;
    }
    const std::optional<std::int64_t> number = platform::jsonWholeNumber(*it);
    if (number) {
        field = *number;
    }
    return number.has_value();
}

template <typename Json> std::optional<AudioMixerConfig> read(const Json& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    AudioMixerConfig m;
    for (const AnyAudioMixerField& any : kFields) {
        const bool ok = std::visit(
            [&](const auto& field) {
                if (field.reading == MixerFieldReading::never) {
                    return true;
                }
                auto& value = m.*field.member;
                if (!readValue(object, field.name, value)) {
                    return false;
                }
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::int64_t>) {
                    if (field.reading == MixerFieldReading::zeroOrTwo) {
                        value = value == 0 ? 0 : 2;
                    }
                }
                return true;
            },
            any);
        if (!ok) {
            return std::nullopt;
        }
    }
    return m;
}

template <typename Json> std::optional<Json> write(const AudioMixerConfig& m) {
    Json j = Json::object();
    for (const AnyAudioMixerField& any : kFields) {
        const bool ok = std::visit(
            [&](const auto& field) {
                const auto& value = m.*field.member;
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, double>) {
                    if (!std::isfinite(value)) {
                        return false;
                    }
                }
                j[std::string(field.name)] = value;
                return true;
            },
            any);
        if (!ok) {
            return std::nullopt;
        }
    }
    return j;
}

// The member of type T that `key` names; null for any other key.
template <class T> T* named(AudioMixerConfig& m, std::string_view key) {
    for (const AnyAudioMixerField& any : kFields) {
        if (const auto* field = std::get_if<AudioMixerField<T>>(&any); field && field->name == key) {
            return &(m.*field->member);
        }
    }
    return nullptr;
}

} // namespace

double MixerRange::limit(double value) const {
    if (std::isnan(value)) {
        return minimum;
    }
    return std::max(std::min(value, maximum), minimum);
}

float MixerRange::limitFloat(double value) const {
    return std::max(std::min(static_cast<float>(value), static_cast<float>(maximum)),
                    static_cast<float>(minimum));
}

std::span<const AnyAudioMixerField> audioMixerFields() {
    return kFields;
}

std::optional<MixerRange> mixerSliderRange(std::string_view key) {
    for (const AnyAudioMixerField& any : kFields) {
        const auto found = std::visit(
            [&](const auto& field) { return field.name == key ? field.slider : std::nullopt; }, any);
        if (found) {
            return found;
        }
    }
    return std::nullopt;
}

std::optional<nlohmann::json> AudioMixerConfig::toJSON() const {
    return write<nlohmann::json>(*this);
}

std::optional<nlohmann::ordered_json> AudioMixerConfig::toOrderedJSON() const {
    return write<nlohmann::ordered_json>(*this);
}

std::optional<AudioMixerConfig> AudioMixerConfig::fromJSON(const nlohmann::json& object) {
    return read(object);
}

std::optional<AudioMixerConfig> AudioMixerConfig::fromJSON(const nlohmann::ordered_json& object) {
    return read(object);
}

double* AudioMixerConfig::factorNamed(std::string_view key) {
    return named<double>(*this, key);
}

bool* AudioMixerConfig::switchNamed(std::string_view key) {
    return named<bool>(*this, key);
}
