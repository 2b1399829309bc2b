#pragma once

#include "shared/localization/AppLanguage.h"
#include "shared/localization/LocaleTypes.h"

namespace app_locale {

// The studio's display-arrangement section: display tiles with their badges, hints and backdrop
// menu, the scene palette, the add-photo card and the photo options of a display.
struct MonitorStrings {
    LocaleText sectionTitle;
    LocaleText sectionSubtitle;
    LocaleText swapButton;
    LocaleText pondLinkedBadge;
    LocaleText paletteTitle;
    LocaleText mainDisplayBadge;
    LocaleText secondaryShortBadge;
    LocaleText secondaryDisplayBadge;
    // A display's number counted from 1.
    std::string (*secondaryIndexedBadge)(std::int64_t number);
    LocaleText genericDisplayLabel;
    // The scene card's hover hint, one whole text per target so each language can inflect it.
    LocaleText hoverApplyHintMain;
    LocaleText hoverApplyHintSecondary;
    LocaleText hoverApplyHintGeneric;
    LocaleText addPhotoCardTitle;
    // Two lines, separated by one line feed.
    LocaleText addPhotoCardSubtitle;
    std::string (*fishCountInline)(std::int64_t count);
    std::string (*fishCountCompact)(std::int64_t count);
    LocaleText flipButton;
    LocaleText flippedShortBadge;
    LocaleText unflipButton;
    LocaleText restorePanoramaButton;
    LocaleText menuAutoPanorama;
    LocaleText menuSameAsMain;
    std::string (*menuChangePhoto)(std::string_view photo);
    LocaleText menuChoosePhoto;
    LocaleText dropTargetPrompt;
    LocaleText hoverClickOrDropHint;
    LocaleText customPhotoBadge;
    std::string (*customPhotoNamed)(std::string_view photo);
    std::string (*panoramaSuffix)(std::string_view name);
    LocaleText extendedPanoramaFallback;
    LocaleText photoEffectModeLabel;
    LocaleText photoEffectOriginalOnly;
    LocaleText photoEffectParticles;
    LocaleText photoEffectWaterAndKoi;
    LocaleText photoApplyAllDisplaysButton;
    LocaleText photoRestoreThemeButton;
    LocaleText photoHorizontalFramingLabel;
    LocaleText photoFramingLeft;
    LocaleText photoFramingRight;
    LocaleText photoWaterLevelLabel;
    LocaleText photoWaterLevelLow;
    LocaleText photoWaterLevelHigh;
};

MonitorStrings makeMonitorStrings(AppLanguage language);
void visitTexts(const MonitorStrings& strings, const LocaleTextVisitor& visit);
void visitLists(const MonitorStrings& strings, const LocaleListVisitor& visit);

} // namespace app_locale
