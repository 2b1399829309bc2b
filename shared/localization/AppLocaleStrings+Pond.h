#pragma once

#include "shared/localization/AppLanguage.h"
#include "shared/localization/LocaleTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace app_locale {

// Texts of the koi pond: the studio's pond sheet, species, growth stages, trust levels, the shop and the
// status banners the pond model composes. The engine compares stage texts of one language, so the stage,
// species and trust texts are pairwise distinct within a language. Numbers inside the plain texts are
// fixed wording; the pond's real prices and sizes are the scene simulation's.
// Formatters capture nothing and may be called from any thread.
struct PondStrings {
    LocaleText sheetTitle;
    LocaleText closeButton;
    LocaleText cancelButton;
    LocaleText saveButton;
    LocaleText adoptSectionTitle;
    LocaleText adoptStarterFryButton;
    std::string (*rosterTitle)(std::int64_t count);
    LocaleText resetPondButton;
    LocaleText resetConfirmPrompt;
    LocaleText resetConfirmExecute;
    std::string (*pearlsPrice)(std::int64_t pearls);
    LocaleText shopFullButton;
    LocaleText shopAdoptButton;
    LocaleText shopInsufficientButton;
    LocaleText nicknamePlaceholder;
    std::string (*editNicknameA11y)(std::string_view name);
    // A fish's nickname between the language's own quotation marks, as the banners show it.
    std::string (*quotedNickname)(std::string_view nickname);
    // A named fish's title: its variety, then its nickname in quotes.
    std::string (*fishNicknamedTitle)(std::string_view variety, std::string_view nickname);
    std::string (*fishGenAndMeals)(std::int64_t generation, std::int64_t meals);
    std::string (*fishDefaultGenTitle)(std::int64_t generation, std::string_view species);
    LocaleText summonButton;
    LocaleText lockedButton;
    LocaleText lockButton;
    LocaleText keepProtectedButton;
    std::string (*releaseForPearlsButton)(std::int64_t pearls);
    LocaleText speciesKohaku;
    LocaleText speciesYamabuki;
    LocaleText speciesSanke;
    LocaleText speciesTancho;
    LocaleText speciesRyukin;
    LocaleText speciesButterfly;
    LocaleText speciesSturgeon;
    LocaleText speciesGenericKoi;
    LocaleText stageFry;
    LocaleText stageJuvenile;
    LocaleText stageAdult;
    LocaleText stageJumboGoldfish;
    LocaleText stagePondGuardian;
    LocaleText stageJumboMaster;
    LocaleText stagePrimeLarge;
    LocaleText stageSwiftAdult;
    LocaleText trustDeepBond;
    LocaleText trustFriendly;
    LocaleText trustWarmingUp;
    LocaleText trustShy;
    LocaleText shopRyukinName;
    LocaleText shopRyukinBadge;
    LocaleText shopRyukinSubtitle;
    LocaleText shopButterflyName;
    LocaleText shopButterflyBadge;
    LocaleText shopButterflySubtitle;
    LocaleText shopSturgeonName;
    LocaleText shopSturgeonBadge;
    LocaleText shopSturgeonSubtitle;
    LocaleText bannerResetStarter;
    // The pond file could not be rewritten; the pond is as it was.
    LocaleText bannerResetFailed;
    std::string (*bannerLockEnabled)(std::string_view name);
    std::string (*bannerLockDisabled)(std::string_view name);
    LocaleText bannerCannotSellLocked;
    LocaleText bannerLastFishWarning;
    std::string (*bannerSoldEarnedPearls)(std::string_view name, std::int64_t pearls);
    std::string (*bannerPondFull)(std::int64_t capacity);
    std::string (*bannerNotEnoughPearls)(std::int64_t needed, std::int64_t owned);
    std::string (*bannerAdoptedWelcome)(std::string_view name);
};

PondStrings makePondStrings(AppLanguage language);
void visitTexts(const PondStrings& strings, const LocaleTextVisitor& visit);
void visitLists(const PondStrings& strings, const LocaleListVisitor& visit);

} // namespace app_locale
