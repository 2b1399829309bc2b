/*
 * Copies one language's default theme texts out of the locale record into strings that the result
 * owns, so it does not depend on the record's lifetime. The water and indoor sets are filled by
 * position, in the field order of ThemeDefaultControlTexts.
 */
#include "shared/themes/ThemeDefaultTexts.h"

#include "shared/localization/AppLocaleStrings.h"

namespace {

std::vector<std::string> listOf(LocaleTextList list) {
    // Copies the list's items into strings of their own.
    return {list.begin(), list.end()};
}

} // namespace

ThemeDefaultTexts themeDefaultTexts(AppLanguage language) {
    const AppLocaleStrings strings = AppLocaleStrings::forLanguage(language);
    const AppLocaleStrings::DefaultThemeControlStrings& s = strings.defaultControls;
    ThemeDefaultTexts texts;
    // The order must match the struct's fields. Nearly every field is a string, so two swapped
    // lines would still compile and show the wrong text; a new field needs its value at the same
    // place in both sets.
    texts.water = {
        std::string(s.waterVisualSubtitle),     std::string(s.waterPresetTitle),
        std::string(s.waterRainToggle),         std::string(s.waterSecondaryToggle),
        std::string(s.waterActionButton),       std::string(s.waterRainSlider),
        std::string(s.waterSecondarySlider),    std::string(s.waterMasterAudioSubtitle),
        std::string(s.waterInstrumentSubtitle), std::string(s.waterMixerSubtitle),
        std::string(s.waterTouchSound),         std::string(s.waterCelestialSound),
        std::string(s.waterRainSound),          listOf(s.waterRainStyles),
        std::string(s.waterMusicReactive),
    };
    // Same order as the water set above.
    texts.indoor = {
        std::string(s.indoorVisualSubtitle),     std::string(s.indoorPresetTitle),
        std::string(s.indoorRainToggle),         std::string(s.indoorSecondaryToggle),
        std::string(s.indoorActionButton),       std::string(s.indoorRainSlider),
        std::string(s.indoorSecondarySlider),    std::string(s.indoorMasterAudioSubtitle),
        std::string(s.indoorInstrumentSubtitle), std::string(s.indoorMixerSubtitle),
        std::string(s.indoorTouchSound),         std::string(s.indoorCelestialSound),
        std::string(s.indoorRainSound),          listOf(s.indoorRainStyles),
        std::string(s.indoorMusicReactive),
    };
    texts.primarySceneLabel = std::string(s.defaultPrimarySceneLabel);
    texts.secondarySceneLabel = std::string(s.defaultSecondarySceneLabel);
    texts.interactiveEyebrow = std::string(strings.gallery.defaultInteractiveEyebrow);
    return texts;
}
