#pragma once

#include <nlohmann/json.hpp>

// A saved theme profile with every field, and a mixer with two of its fields.
inline nlohmann::json validProfile() {
    return {{"presetIdx", 1},
            {"rainEnabled", false},
            {"petalsEnabled", true},
            {"desktopClockEnabled", false},
            {"melodyEnabled", true},
            {"currentSongIdx", 1},
            {"mixer", {{"rainVolume", 0.5}, {"masterVolume", 0.2}}}};
}
