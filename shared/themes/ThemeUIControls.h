#pragma once

#include "shared/localization/AppLanguage.h"

#include <string>
#include <vector>

// The labels and switches a theme gives the studio's mixer and control views.
struct ThemeUIControls {
    std::string visualSubtitle;
    std::string presetTitle;
    std::string rainToggleLabel;
    std::string secondaryToggleLabel;
    std::string actionButtonLabel;
    std::string actionButtonIcon;
    std::string rainSliderLabel;
    std::string secondarySliderLabel;
    std::string masterAudioSubtitle;
    std::string instrumentSectionSubtitle;
    std::string mixerSubtitle;
    std::string touchSoundLabel;
    std::string celestialSoundLabel;
    std::string rainSoundLabel;
    std::vector<std::string> rainStyleLabels;
    bool showCelestialChannel = true;
    bool showRainChannel = true;
    bool showWaterLooper = true;
    bool showWaveDrivesMusic = true;
    std::string musicReactiveToggleLabel;

    // The controls of a theme that names none: the water texts of the language for a water theme,
    // the indoor texts otherwise. `showCelestial` is the theme's celestialEnabled.
    static ThemeUIControls defaults(bool waterTheme, bool showCelestial, AppLanguage language);

    friend bool operator==(const ThemeUIControls&, const ThemeUIControls&) = default;
};
