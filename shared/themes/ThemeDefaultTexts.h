#pragma once

#include "shared/localization/AppLanguage.h"

#include <string>
#include <vector>

// The texts a theme falls back on when its theme.json names none, for one language.
struct ThemeDefaultControlTexts {
    std::string visualSubtitle;
    std::string presetTitle;
    std::string rainToggle;
    std::string secondaryToggle;
    std::string actionButton;
    std::string rainSlider;
    std::string secondarySlider;
    std::string masterAudioSubtitle;
    std::string instrumentSubtitle;
    std::string mixerSubtitle;
    std::string touchSound;
    std::string celestialSound;
    std::string rainSound;
    std::vector<std::string> rainStyles;
    std::string musicReactive;
};

struct ThemeDefaultTexts {
    ThemeDefaultControlTexts water;
    ThemeDefaultControlTexts indoor;
    std::string primarySceneLabel;
    std::string secondarySceneLabel;
    std::string interactiveEyebrow;
};

// Built anew on every call from the language's text record.
ThemeDefaultTexts themeDefaultTexts(AppLanguage language);
