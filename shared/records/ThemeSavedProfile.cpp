#include "shared/records/ThemeSavedProfile.h"

#include <nlohmann/json.hpp>

#include <cmath>

using nlohmann::json;

namespace {

std::optional<std::int64_t> integer(const json& value) {
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        return u <= static_cast<std::uint64_t>(INT64_MAX)
                   ? std::optional<std::int64_t>(static_cast<std::int64_t>(u))
                   : std::nullopt;
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2233720368547758e18 &&
            d < 9.2233720368547758e18) {
            return static_cast<std::int64_t>(d);
        }
    }
    return std::nullopt;
}

std::optional<bool> boolean(const json& value) {
    return value.is_boolean() ? std::optional<bool>(value.get<bool>()) : std::nullopt;
}

const json* member(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace

std::optional<std::string> ThemeSavedProfile::encode() const {
    const std::optional<json> mixerJSON = mixer.toJSON();
    if (!mixerJSON) {
        return std::nullopt;
    }
    json j = {{"presetIdx", presetIdx},
              {"rainEnabled", rainEnabled},
              {"petalsEnabled", petalsEnabled},
              {"desktopClockEnabled", desktopClockEnabled},
              {"melodyEnabled", melodyEnabled},
              {"currentSongIdx", currentSongIdx},
              {"mixer", *mixerJSON}};
    return j.dump();
}

// The parser refuses text that is not well-formed UTF-8.
std::optional<ThemeSavedProfile> ThemeSavedProfile::decode(std::string_view text) {
    const json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        return std::nullopt;
    }
    const json* preset = member(j, "presetIdx");
    const json* song = member(j, "currentSongIdx");
    const json* rain = member(j, "rainEnabled");
    const json* petals = member(j, "petalsEnabled");
    const json* clock = member(j, "desktopClockEnabled");
    const json* melody = member(j, "melodyEnabled");
    const json* mixer = member(j, "mixer");
    if (!preset || !song || !rain || !petals || !clock || !melody || !mixer) {
        return std::nullopt;
    }
    const auto presetIdx = integer(*preset);
    const auto songIdx = integer(*song);
    const auto rainOn = boolean(*rain);
    const auto petalsOn = boolean(*petals);
    const auto clockOn = boolean(*clock);
    const auto melodyOn = boolean(*melody);
    const auto mixerConfig = AudioMixerConfig::fromJSON(*mixer);
    if (!presetIdx || !songIdx || !rainOn || !petalsOn || !clockOn || !melodyOn || !mixerConfig) {
        return std::nullopt;
    }
    return ThemeSavedProfile{*presetIdx, *rainOn, *petalsOn, *clockOn, *melodyOn, *songIdx, *mixerConfig};
}
