#include "shared/records/ThemeSavedProfile.h"

#include "shared/records/RecordFields.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

// The mixer as its own record reads and writes it.
static bool readValue(const json& v, AudioMixerConfig& out) {
    const std::optional<AudioMixerConfig> mixer = AudioMixerConfig::fromJSON(v);
    if (mixer) {
        out = *mixer;
    }
    return mixer.has_value();
}

static bool writeValue(const AudioMixerConfig& mixer, json& out) {
    std::optional<json> written = mixer.toJSON();
    if (written) {
        out = std::move(*written);
    }
    return written.has_value();
}

namespace {

using P = ThemeSavedProfile;
using record_fields::Coding;
using record_fields::field;

constexpr std::tuple kFields{
    field("presetIdx", &P::presetIdx, Coding::wholeNumber),
    field("rainEnabled", &P::rainEnabled),
    field("petalsEnabled", &P::petalsEnabled),
    field("desktopClockEnabled", &P::desktopClockEnabled),
    field("melodyEnabled", &P::melodyEnabled),
    field("currentSongIdx", &P::currentSongIdx, Coding::wholeNumber),
    field("mixer", &P::mixer),
};

} // namespace

// The writer's keys come out sorted (nlohmann::json), as profiles have always been stored.
std::optional<std::string> ThemeSavedProfile::encode() const {
    json j;
    if (!record_fields::writeFields(*this, kFields, j)) {
        return std::nullopt;
    }
    return j.dump();
}

// The parser refuses text that is not well-formed UTF-8.
std::optional<ThemeSavedProfile> ThemeSavedProfile::decode(std::string_view text) {
    const json j = json::parse(text, nullptr, false);
    ThemeSavedProfile profile;
    if (j.is_discarded() || !record_fields::readFields(j, kFields, profile)) {
        return std::nullopt;
    }
    return profile;
}
