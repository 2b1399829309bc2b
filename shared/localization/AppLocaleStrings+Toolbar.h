#pragma once

#include "shared/localization/AppLanguage.h"
#include "shared/localization/LocaleTypes.h"

namespace app_locale {

// The studio window's tabs and saver preview button, the accessibility labels of its controls,
// and the prompts of the overlay shown while files are dragged over the window.
struct ToolbarAndDropStrings {
    LocaleText tabBrowse;
    LocaleText tabMixer;
    LocaleText tabSystem;
    LocaleText previewSaver;
    LocaleText a11yToggleSwitch;
    LocaleText a11ySwitchOn;
    LocaleText a11ySwitchOff;
    LocaleText a11ySlider;
    LocaleText a11yCloseSheet;
    // The prompt without theme packs (lists ".m4a").
    LocaleText dropOverlayMAS;
    // The prompt the studio shows (lists theme packs).
    LocaleText dropOverlayDirect;
};

ToolbarAndDropStrings makeToolbarAndDropStrings(AppLanguage language);
void visitTexts(const ToolbarAndDropStrings& strings, const LocaleTextVisitor& visit);
void visitLists(const ToolbarAndDropStrings& strings, const LocaleListVisitor& visit);

} // namespace app_locale
