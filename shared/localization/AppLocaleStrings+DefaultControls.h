#pragma once

#include "shared/localization/AppLanguage.h"
#include "shared/localization/LocaleTypes.h"

namespace app_locale {

// Labels a theme's controls get when its theme.json names none: a water set (night pond with rain, ripples,
// sakura petals and a night breeze) and an indoor set (rainy window, fog, coffee steam, window glow), paired
// field by field, then the default names of a theme's two scenes.
struct DefaultThemeControlStrings {
    LocaleText waterVisualSubtitle;
    LocaleText waterPresetTitle;
    LocaleText waterRainToggle;
    LocaleText waterSecondaryToggle;
    LocaleText waterActionButton;
    LocaleText waterRainSlider;
    LocaleText waterSecondarySlider;
    LocaleText waterMasterAudioSubtitle;
    LocaleText waterInstrumentSubtitle;
    LocaleText waterMixerSubtitle;
    LocaleText waterTouchSound;
    LocaleText waterCelestialSound;
    LocaleText waterRainSound;
    // Three rain styles; callers pick one by position, which means the same style in every language.
    LocaleTextList waterRainStyles;
    LocaleText waterMusicReactive;
    LocaleText indoorVisualSubtitle;
    LocaleText indoorPresetTitle;
    LocaleText indoorRainToggle;
    LocaleText indoorSecondaryToggle;
    LocaleText indoorActionButton;
    LocaleText indoorRainSlider;
    LocaleText indoorSecondarySlider;
    LocaleText indoorMasterAudioSubtitle;
    LocaleText indoorInstrumentSubtitle;
    LocaleText indoorMixerSubtitle;
    LocaleText indoorTouchSound;
    LocaleText indoorCelestialSound;
    LocaleText indoorRainSound;
    // Three rain styles, by position as above.
    LocaleTextList indoorRainStyles;
    LocaleText indoorMusicReactive;
    LocaleText defaultPrimarySceneLabel;
    LocaleText defaultSecondarySceneLabel;
};

DefaultThemeControlStrings makeDefaultThemeControlStrings(AppLanguage language);
void visitTexts(const DefaultThemeControlStrings& strings, const LocaleTextVisitor& visit);
void visitLists(const DefaultThemeControlStrings& strings, const LocaleListVisitor& visit);

} // namespace app_locale
