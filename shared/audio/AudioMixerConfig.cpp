/*
 * Converts the mixer settings to and from JSON, finds a setting's field by name, and applies a
 * single change given as a key and a number. Both JSON types share the read and write templates;
 * reading starts from the struct's defaults, and one wrongly typed value rejects the whole object.
 * applyMixerSetting works on a copy and returns flags for the caller to act on; it saves and plays
 * nothing itself.
 */
#include "shared/audio/AudioMixerConfig.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// An absent or null key succeeds and leaves the field as it was, so the default survives; only a
// value of another type fails. Whole JSON numbers are accepted too: 1 is read as 1.0.
template <typename Json> bool readFactor(const Json& object, const char* key, double& field) {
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

// Treats absent and null as readFactor does. Numbers don't count as switches, so 0 or 1 fails.
template <typename Json> bool readSwitch(const Json& object, const char* key, bool& field) {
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

// A whole number within the 64-bit signed range.
template <typename Json> bool readInteger(const Json& object, const char* key, std::int64_t& field) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return true;
    }
    // Has to come before the is_number_integer test, which is also true for unsigned numbers:
    // 9223372036854775808 would otherwise miss the range check and turn negative.
    if (it->is_number_unsigned()) {
        const auto u = it->template get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) {
            return false;
        }
        field = static_cast<std::int64_t>(u);
        return true;
    }
    if (it->is_number_integer()) {
        field = it->template get<std::int64_t>();
        return true;
    }
    if (it->is_number_float()) {
        const double d = it->template get<double>();
        // A float passes only when it is whole: 2.0 gives 2, 2.5 fails. The lower bound, -2^63,
        // fits in the signed type but 2^63 doesn't, hence < on one side and >= on the other;
        // casting a double outside that range is undefined.
        if (!std::isfinite(d) || std::trunc(d) != d || d < -9.2233720368547758e18 ||
            d >= 9.2233720368547758e18) {
            return false;
        }
        field = static_cast<std::int64_t>(d);
        return true;
    }
    return false;
}

template <typename Json> std::optional<AudioMixerConfig> read(const Json& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    AudioMixerConfig m;
    // Stops at the first wrongly typed key. The local config may be half filled by then, but it is
    // dropped, so the caller gets a complete config or none.
    const bool ok =
        readFactor(object, "masterVolume", m.masterVolume) &&
        readSwitch(object, "waterEnabled", m.waterEnabled) &&
        readFactor(object, "waterVolume", m.waterVolume) && readFactor(object, "waterPitch", m.waterPitch) &&
        readSwitch(object, "petalEnabled", m.petalEnabled) &&
        readSwitch(object, "petalLandingEnabled", m.petalLandingEnabled) &&
        readFactor(object, "petalVolume", m.petalVolume) && readFactor(object, "petalPitch", m.petalPitch) &&
        readFactor(object, "petalSizeScale", m.petalSizeScale) &&
        readSwitch(object, "celestialEnabled", m.celestialEnabled) &&
        readFactor(object, "celestialVolume", m.celestialVolume) &&
        readFactor(object, "celestialPitch", m.celestialPitch) &&
        readSwitch(object, "rainSoundEnabled", m.rainSoundEnabled) &&
        readFactor(object, "rainVolume", m.rainVolume) && readFactor(object, "rainTone", m.rainTone) &&
        readInteger(object, "rainSoundMode", m.rainSoundMode) &&
        readFactor(object, "rainRippleStrength", m.rainRippleStrength) &&
        readFactor(object, "melodyVolume", m.melodyVolume) &&
        readFactor(object, "melodyPitch", m.melodyPitch) &&
        readInteger(object, "melodyInstrumentMode", m.melodyInstrumentMode);
    if (!ok) {
        return std::nullopt;
    }
    // Only 0 and 2 leave this function: a stored 1, like any other non-zero mode, becomes 2.
    m.melodyInstrumentMode = m.melodyInstrumentMode == 0 ? 0 : 2;
    // This key isn't looked up, so the switch comes back off whatever the object holds for it.
    m.musicDropletClickEnabled = false;
    return m;
}

template <typename Json> std::optional<Json> write(const AudioMixerConfig& m) {
    for (double factor : {m.masterVolume, m.waterVolume, m.waterPitch, m.petalVolume, m.petalPitch,
                          m.petalSizeScale, m.celestialVolume, m.celestialPitch, m.rainVolume, m.rainTone,
                          m.rainRippleStrength, m.melodyVolume, m.melodyPitch}) {
        // The JSON library prints infinity and NaN as null, which read would take for an absent
        // key and silently replace with the default, so the whole write fails instead. A new
        // floating-point field belongs in this list too.
        if (!std::isfinite(factor)) {
            return std::nullopt;
        }
    }
    // The order of these assignments shows in ordered_json, which keeps insertion order; plain
    // json sorts its keys.
    Json j = Json::object();
    j["masterVolume"] = m.masterVolume;
    j["waterEnabled"] = m.waterEnabled;
    j["waterVolume"] = m.waterVolume;
    j["waterPitch"] = m.waterPitch;
    j["petalEnabled"] = m.petalEnabled;
    j["petalLandingEnabled"] = m.petalLandingEnabled;
    j["petalVolume"] = m.petalVolume;
    j["petalPitch"] = m.petalPitch;
    j["petalSizeScale"] = m.petalSizeScale;
    j["celestialEnabled"] = m.celestialEnabled;
    j["celestialVolume"] = m.celestialVolume;
    j["celestialPitch"] = m.celestialPitch;
    j["rainSoundEnabled"] = m.rainSoundEnabled;
    j["rainVolume"] = m.rainVolume;
    j["rainTone"] = m.rainTone;
    j["rainSoundMode"] = m.rainSoundMode;
    j["rainRippleStrength"] = m.rainRippleStrength;
    j["melodyVolume"] = m.melodyVolume;
    j["melodyPitch"] = m.melodyPitch;
    j["melodyInstrumentMode"] = m.melodyInstrumentMode;
    j["musicDropletClickEnabled"] = m.musicDropletClickEnabled;
    return j;
}

// Nearest whole number (halves away from zero) held within 0...2; not-a-number gives 0.
std::int64_t roundedMode(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // Clamping before the cast keeps even huge values convertible: 1.5 gives 2, -0.6 gives 0 and
    // 1e300 gives 2.
    return static_cast<std::int64_t>(std::clamp(std::round(value), 0.0, 2.0));
}

// Holds the value within low...high, and gives low for not-a-number.
double limited(double value, double low, double high) {
    if (std::isnan(value)) {
        return low;
    }
    return std::max(std::min(value, high), low);
}

} // namespace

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

namespace {

// The field of `key` in a table of (name, field) pairs; null when none has that name.
template <typename Field, std::size_t N>
Field* named(const std::pair<std::string_view, Field*> (&fields)[N], std::string_view key) {
    for (const auto& [name, field] : fields) {
        if (name == key) {
            return field;
        }
    }
    return nullptr;
}

} // namespace

// The pointer leads into this object: writing through it changes the config directly, without the
// limits applyMixerSetting puts on some keys, and it must not outlive the object. Switches and the
// two integer modes aren't in the table and give null.
double* AudioMixerConfig::factorNamed(std::string_view key) {
    const std::pair<std::string_view, double*> fields[] = {
        {"masterVolume", &masterVolume},
        {"waterVolume", &waterVolume},
        {"waterPitch", &waterPitch},
        {"petalVolume", &petalVolume},
        {"petalPitch", &petalPitch},
        {"petalSizeScale", &petalSizeScale},
        {"celestialVolume", &celestialVolume},
        {"celestialPitch", &celestialPitch},
        {"rainVolume", &rainVolume},
        {"rainTone", &rainTone},
        {"rainRippleStrength", &rainRippleStrength},
        {"melodyVolume", &melodyVolume},
        {"melodyPitch", &melodyPitch},
    };
    return named(fields, key);
}

// Same lifetime rule as factorNamed. Setting musicDropletClickEnabled through this pointer lasts
// only until the config is next read from JSON, which turns it off.
bool* AudioMixerConfig::switchNamed(std::string_view key) {
    const std::pair<std::string_view, bool*> fields[] = {
        {"waterEnabled", &waterEnabled},
        {"petalEnabled", &petalEnabled},
        {"petalLandingEnabled", &petalLandingEnabled},
        {"celestialEnabled", &celestialEnabled},
        {"rainSoundEnabled", &rainSoundEnabled},
        {"musicDropletClickEnabled", &musicDropletClickEnabled},
    };
    return named(fields, key);
}

namespace NimbrelCoordinatorLogic {

// Changes the one field that the key names in a copy of the mixer; the caller's mixer stays
// untouched. An unknown key, which includes the on/off switches, leaves the settings as they were.
MixerUpdateOutcome applyMixerSetting(std::string_view key, double value, bool isTransientDrag,
                                     const AudioMixerConfig& mixer, double masterVolume, bool soundAllowed,
                                     bool melodyEnabled) {
    MixerUpdateOutcome out;
    out.updatedMixer = mixer;
    out.updatedMasterVolume = masterVolume;
    AudioMixerConfig& m = out.updatedMixer;

    // A value that is not finite is dropped: once stored it could never be written back as JSON.
    if (!std::isfinite(value)) {
    } else if (key == "masterVolume") {
        // The master volume is held both beside the mixer and inside it, so the two are set
        // together. It is also the only key that asks for the separate user-defaults save, and not
        // in the middle of a drag.
        out.updatedMasterVolume = value;
        m.masterVolume = value;
        out.shouldPersistUserDefaultsMasterVolume = !isTransientDrag;
    } else if (key == "waterVolume") {
        m.waterVolume = value;
    } else if (key == "waterPitch") {
        m.waterPitch = value;
    } else if (key == "petalVolume") {
        m.petalVolume = value;
    } else if (key == "petalPitch") {
        m.petalPitch = value;
    } else if (key == "petalSizeScale") {
        // Volumes and pitches are stored as given, but this scale is bounded: 3.5 becomes 2.0 and
        // 0.1 becomes 0.4.
        m.petalSizeScale = limited(value, 0.4, 2.0);
    } else if (key == "celestialVolume") {
        m.celestialVolume = value;
    } else if (key == "celestialPitch") {
        m.celestialPitch = value;
    } else if (key == "rainVolume") {
        m.rainVolume = value;
    } else if (key == "rainTone") {
        m.rainTone = value;
    } else if (key == "rainSoundMode") {
        m.rainSoundMode = roundedMode(value);
    } else if (key == "rainRippleStrength") {
        m.rainRippleStrength = limited(value, 0.1, 2.0);
    } else if (key == "melodyVolume") {
        m.melodyVolume = value;
    } else if (key == "melodyPitch") {
        m.melodyPitch = value;
    } else if (key == "melodyInstrumentMode") {
        m.melodyInstrumentMode = roundedMode(value);
    }

    // Depends on the drag state alone, not on whether a field changed: the steps of a drag update
    // the returned mixer without asking for a save.
    out.shouldSaveThemeProfile = !isTransientDrag;
    out.shouldWriteSnapshotToDisk = false;
    if (!isTransientDrag && soundAllowed) {
        // Only the two mode keys name a preview, and only outside a drag with sound allowed. The
        // rain preview doesn't depend on the melody, while the melody preview is named only when
        // the melody is off.
        if (key == "rainSoundMode") {
            out.previewEffect = "rain";
        } else if (key == "melodyInstrumentMode" && !melodyEnabled) {
            out.previewEffect = "melody";
        }
    }
    return out;
}

} // namespace NimbrelCoordinatorLogic
