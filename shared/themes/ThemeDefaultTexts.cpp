#include "shared/themes/ThemeDefaultTexts.h"

#include "shared/localization/AppLocaleStrings+DefaultControls.h"

namespace {

std::vector<std::string> listOf(LocaleTextList list) {
    return {list.begin(), list.end()};
}

// The heading above a theme's title when the theme names none.
std::string interactiveEyebrow(AppLanguage language) {
    switch (language) {
    case AppLanguage::zhHant:
        return "4K 互動典藏版";
    case AppLanguage::fr:
        return "Édition interactive 4K";
    case AppLanguage::es:
        return "Edición interactiva 4K";
    case AppLanguage::ptBR:
        return "Edição Interativa 4K";
    case AppLanguage::it:
        return "Edizione interattiva 4K";
    default:
        return "4K Interactive Edition";
    }
}

} // namespace

ThemeDefaultTexts themeDefaultTexts(AppLanguage language) {
    const app_locale::DefaultThemeControlStrings s = app_locale::makeDefaultThemeControlStrings(language);
    ThemeDefaultTexts texts;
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
    texts.interactiveEyebrow = interactiveEyebrow(language);
    return texts;
}

const char* themeLocaleCode(AppLanguage language) {
    switch (language) {
    case AppLanguage::en:
        return "en";
    case AppLanguage::ko:
        return "ko";
    case AppLanguage::ja:
        return "ja";
    case AppLanguage::zhHans:
        return "zh-Hans";
    case AppLanguage::zhHant:
        return "zh-Hant";
    case AppLanguage::de:
        return "de";
    case AppLanguage::fr:
        return "fr";
    case AppLanguage::es:
        return "es";
    case AppLanguage::ptBR:
        return "pt-BR";
    case AppLanguage::it:
        return "it";
    }
    return "en";
}
