#pragma once

#include "shared/records/AudioMixerConfig.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The scene and sound settings one theme remembers: stored as JSON data in the engine's user
// defaults under "NimbrelThemeProfileV1_" + theme id.
struct ThemeSavedProfile {
    std::int64_t presetIdx = 0;
    bool rainEnabled = true;
    bool petalsEnabled = true;
    bool desktopClockEnabled = true;
    bool melodyEnabled = false;
    std::int64_t currentSongIdx = 0;
    AudioMixerConfig mixer;

    // Compact JSON with the seven keys; none when the mixer can't be encoded.
    std::optional<std::string> encode() const;
    // All seven keys required with their types (the mixer by its own reader); other keys ignored.
    static std::optional<ThemeSavedProfile> decode(std::string_view json);

    friend bool operator==(const ThemeSavedProfile&, const ThemeSavedProfile&) = default;
};
