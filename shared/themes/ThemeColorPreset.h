#pragma once

#include <array>
#include <string>

// A colour as red, green and blue fractions in 0...1.
using ThemeRGB = std::array<float, 3>;

// One colour preset of a theme, chosen by the user.
struct ThemeColorPreset {
    std::string name;
    ThemeRGB glowRGB{};
    ThemeRGB accentRGB{};
    ThemeRGB petalTintRGB{};

    friend bool operator==(const ThemeColorPreset&, const ThemeColorPreset&) = default;
};
