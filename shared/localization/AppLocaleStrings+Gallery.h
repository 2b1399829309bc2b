#pragma once

#include "shared/localization/AppLanguage.h"
#include "shared/localization/LocaleTypes.h"

namespace app_locale {

// The studio's browse tab: collection header, import and placeholder cards, theme card badges
// and the hero's hint, badges, scene switcher and actions.
struct GalleryStrings {
    LocaleText sectionTitle;
    std::string (*editionCount)(std::int64_t count);
    LocaleText addThemeButton;
    LocaleText openFolderButton;
    LocaleText importCardTitle;
    LocaleText importCardSubtitle;
    LocaleText importCardMeta;
    LocaleText upcomingFallbackTitle;
    LocaleText upcomingFallbackSubtitle;
    LocaleText upcomingCardMeta;
    LocaleText panoramaCardSubtitle;
    LocaleText panoramaCardMeta;
    LocaleText customPhotoCardTitle;
    LocaleText customPhotoCardSubtitle;
    LocaleText customPhotoCardMeta;
    std::string (*sceneIncludedCount)(std::int64_t count);
    std::string (*sceneBadgeCount)(std::int64_t count);
    LocaleText heroDragWaterHint;
    LocaleText cardAppliedBadge;
    // The badge of a card while it plays its live scene.
    LocaleText cardLiveBadge;
    LocaleText cardPartialOverrideBadge;
    LocaleText sceneSlotPrimaryA;
    LocaleText sceneSlotPrimaryDefault;
    LocaleText sceneSlotSecondaryB;
    // Also the eyebrow of a theme whose description has none.
    LocaleText defaultInteractiveEyebrow;
    LocaleText heroAppliedBadge;
    LocaleText heroApplyWallpaperButton;
    LocaleText heroApplySecondarySceneButton;
    LocaleText heroKoiPondButton;
    // The import card's badge.
    LocaleText importSlotBadge;
    // The badge of the collection's next empty slot, numbered from 1 ("COLLECTION 02").
    std::string (*collectionSlotBadge)(std::int64_t number);
    // The hero's picture and frame rate chip.
    LocaleText heroSpecBadge;
};

GalleryStrings makeGalleryStrings(AppLanguage language);
void visitTexts(const GalleryStrings& strings, const LocaleTextVisitor& visit);
void visitLists(const GalleryStrings& strings, const LocaleListVisitor& visit);

} // namespace app_locale
