// The pond economy (adopt, release, lock, rename, summon, reset, the shop) and the roster.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"
#include "shared/records/PondRules.h"
#include "shared/scene/KoiRules.h"
#include "shared/scene/SceneSimulation.h"
#include "shared/themes/ThemeText.h"

namespace {

// Handles what a player can do to the pond outside feeding, and builds the fish list shown to
// them. Adopting and releasing check their conditions first and set a banner for most refusals;
// once accepted, they change the coins, report the difference through onPondCoinsDelta, update the
// school, mark it dirty and save. Summoning only steers a fish and saves nothing, while a reset
// hands the file work to a background worker and rebuilds the school in memory. Roster entries are
// built from bounded copies of the values, so odd stored numbers do not reach the list. Texts are
// looked up in the active language on each call.
app_locale::PondStrings pondTexts() {
    return AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage()).pond;
}

// What a purchase fixes in advance: its price, the range for the starting size and the starting
// trust.
struct AdoptionTraits {
    int price;
    float sizeLo, sizeHi, trust;
};

} // namespace

// adoptKoi reads its prices from this list, so the price shown and the price charged come from one
// place. The codes here must match the 5 to 7 range tested there; a code missing from this list
// would be sold at the starter price.
std::vector<PondShopSpeciesItem> SceneSimulation::pondShopSpecies() {
    const auto t = pondTexts();
    auto item = [](int code, std::string_view name, std::string_view badge, std::string_view subtitle,
                   int price, int maxCm) {
        PondShopSpeciesItem i;
        i.speciesCode = code;
        i.name = std::string(name);
        i.badge = std::string(badge);
        i.subtitle = std::string(subtitle);
        i.priceCoins = price;
        i.maxCm = maxCm;
        return i;
    };
    return {item(5, t.shopRyukinName, t.shopRyukinBadge, t.shopRyukinSubtitle, 100, 36),
            item(6, t.shopButterflyName, t.shopButterflyBadge, t.shopButterflySubtitle, 240, 60),
            item(7, t.shopSturgeonName, t.shopSturgeonBadge, t.shopSturgeonSubtitle, 520, 64)};
}

// Refusals come before the payment, so a false result leaves coins and school untouched. A request
// outside 5 to 7 is not refused but buys a starter fish of a random common species.
bool SceneSimulation::adoptKoi(int requested, std::optional<int> pondFishCount) {
    if (maxKoiCapacity <= 0) {
        return false;
    }
    const auto texts = pondTexts();
    // A caller may pass its own fish count for the capacity test; otherwise the number of fish in
    // this scene is used.
    const int n = pondFishCount.value_or(koiCount);
    if (pondIsFull(n, maxKoiCapacity)) {
        pondStatusBanner = texts.bannerPondFull(maxKoiCapacity);
        return false;
    }
    const bool shop = requested >= 5 && requested <= 7;
    AdoptionTraits traits{kStarterFryPriceCoins, 0.34f, 0.41f, 0.12f};
    if (shop) {
        for (const PondShopSpeciesItem& item : pondShopSpecies()) {
            if (item.speciesCode == requested) {
                traits.price = static_cast<int>(item.priceCoins);
            }
        }
        traits.sizeLo = requested == 5 ? 0.42f : requested == 6 ? 0.46f : 0.56f;
        traits.sizeHi = requested == 5 ? 0.48f : requested == 6 ? 0.54f : 0.64f;
        traits.trust = requested == 5 ? 0.42f : requested == 6 ? 0.32f : 0.36f;
    }
    if (!pondAffords(pondCoins, traits.price)) {
        pondStatusBanner = texts.bannerNotEnoughPearls(traits.price, pondCoins);
        return false;
    }
    pondCoins -= traits.price;
    if (onPondCoinsDelta) {
        onPondCoinsDelta(-traits.price);
    }
    const double now = wallClock();
    const int code = shop ? requested : random_.index(4) + 1;
    const float sign = random_.coin() ? 1.0f : -1.0f;
    const float h = std::max(cartridge.horizonUv, 0.16f);
    const float u = random_.uniform(0.36f, 0.64f);
    // The draw is held below the horizon margin and above 0.11. With h at 0.5 it lies between 0.14
    // and 0.23; with h at its floor of 0.16 it is at most about 0.074, so the 0.11 floor decides.
    const float v = std::max(std::min(h * random_.uniform(0.28f, 0.46f), std::max(h - 0.14f, 0.13f)), 0.11f);

    KoiSavedFish saved;
    // A random suffix keeps two adoptions within one tenth of a second apart.
    const long long tenths = static_cast<long long>(std::floor(now * 10)) % 1'000'000;
    // Draws again until no fish in the school has the id. Six hex digits and the terminator need
    // seven of the eight bytes.
    do {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "%06x", static_cast<unsigned>(random_.index(1 << 24)));
        saved.id = "koi_adopt_" + std::to_string(code) + "_" + std::to_string(tenths) + "_" + suffix;
    } while (indexOfKoi(saved.id));
    saved.customName = "";
    saved.generation = 1;
    saved.signedVariant = sign * static_cast<float>(code);
    saved.sizeScale = random_.uniform(traits.sizeLo, traits.sizeHi);
    // Passing 1 for a starter selects the mixed bands of randomKoiGeneticMax, whichever common
    // species was drawn; shop species have their own band.
    saved.geneticMax = randomKoiGeneticMax(shop ? code : 1);
    saved.trust = traits.trust;
    saved.mealsEaten = 0;
    saved.bornAt = now;
    saved.isLocked = false;
    KoiPondFile::applyValueRules(saved, now);

    KoiState fish = makeKoiState(saved, koiCount, koiCount + 1);
    // The position and depth from makeKoiState are replaced, so the fish appears at the spot used
    // for the ripple below, starts deep at 0.78 and aims for a shallower level.
    fish.u = u;
    fish.v = v;
    fish.submerge = 0.78f;
    fish.targetSubmerge = std::max(fish.baseSubmerge - 0.1f, 0.36f);
    pickKoiWanderGoal(fish, 0.02f, 0.98f);
    fish.goalTimer = 3.2f;
    // Read before the fish is moved into the school, because the banner needs it afterwards.
    const std::string variety = koiVarietyName(fish.signedVariant);
    koiSchool.push_back(std::move(fish));
    koiCount = static_cast<int>(koiSchool.size());
    if (static_cast<int>(koiGpuInstances.size()) < koiCount) {
        koiGpuInstances.resize(static_cast<std::size_t>(koiCount));
    }
    resetKoiSortOrder();
    pondStatusBanner = texts.bannerAdoptedWelcome(variety);
    koiSaveDirty = true;
    savePond(true);
    const SceneFloat2 q = lakeUVToScreen(u, v, lastScreenSize.x, lastScreenSize.y);
    addRipple(true, q.x, q.y, 0.85f);
    emit("koi_birth", q.x, q.y, 0.85, false);
    return true;
}

bool SceneSimulation::releaseKoiForCoins(std::string_view id) {
    const auto index = indexOfKoi(id);
    if (!index) {
        return false;
    }
    const auto texts = pondTexts();
    // A copy, because the label, price and position describe a fish that removeKoiAt takes out of
    // the school.
    const KoiState fish = koiSchool[static_cast<std::size_t>(*index)];
    if (fish.isLocked) {
        pondStatusBanner = std::string(texts.bannerCannotSellLocked);
        return false;
    }
    // The lock was handled above with its own banner, so false is passed here and a refusal can
    // only concern the fish count and the coins.
    if (!koiReleasable(false, koiCount, pondCoins)) {
        pondStatusBanner = std::string(texts.bannerLastFishWarning);
        return false;
    }
    const int price = koiSellPrice(fish);
    const std::string label =
        fish.customName.empty() ? koiVarietyName(fish.signedVariant) : texts.quotedNickname(fish.customName);
    const int t = fish.targetPetalIdx;
    // Frees the food this fish was chasing. Without it the slot would stay claimed, and feedKoi
    // skips claimed slots when a fish chooses food. The scale goes back to 1 in case a bite had
    // begun to shrink it.
    if (t >= 0 && t < totalParticles && static_cast<std::size_t>(t) < petalClaimedByKoi.size()) {
        petalClaimedByKoi[static_cast<std::size_t>(t)] = -1;
        petalSuctionScale[static_cast<std::size_t>(t)] = 1;
    }
    const SceneFloat2 q = lakeUVToScreen(fish.u, fish.v, lastScreenSize.x, lastScreenSize.y);
    addRipple(true, q.x, q.y, 0.68f);
    emit("koi_birth", q.x, q.y, 0.5, false);
    removeKoiAt(*index);
    // The sum is made in 64 bits so it cannot overflow int before the cap: 1,999,999,990 plus 50
    // becomes 2,000,000,000.
    pondCoins =
        static_cast<int>(std::min<long long>(static_cast<long long>(pondCoins) + price, 2'000'000'000));
    if (onPondCoinsDelta) {
        onPondCoinsDelta(price);
    }
    pondStatusBanner = texts.bannerSoldEarnedPearls(label, price);
    koiSaveDirty = true;
    savePond(true);
    return true;
}

void SceneSimulation::toggleKoiLock(std::string_view id) {
    // An unknown id changes no fish and sets neither banner nor dirty flag, though savePond still
    // runs.
    if (auto index = indexOfKoi(id)) {
        KoiState& fish = koiSchool[static_cast<std::size_t>(*index)];
        fish.isLocked = !fish.isLocked;
        const auto texts = pondTexts();
        const std::string variety = koiVarietyName(fish.signedVariant);
        pondStatusBanner =
            fish.isLocked ? texts.bannerLockEnabled(variety) : texts.bannerLockDisabled(variety);
        koiSaveDirty = true;
    }
    savePond(true);
}

void SceneSimulation::renameKoi(std::string_view id, std::string_view name) {
    // The name is trimmed before it is cut, so outer spaces do not use up the 16 characters. A
    // name of spaces becomes empty, which the roster and the sale label treat as having no
    // nickname.
    const std::string nickname =
        KoiPondFile::cutToCharacters(ThemeText::trimmed(name), 16, KoiPondFile::maxNameBytes);
    for (KoiState& fish : koiSchool) {
        if (fish.id == id) {
            fish.customName = nickname;
            koiSaveDirty = true;
        }
    }
    savePond(true);
}

void SceneSimulation::summonKoi(std::string_view id) {
    const float h = std::max(cartridge.horizonUv, 0.16f);
    const auto index = indexOfKoi(id);
    if (!index) {
        return;
    }
    KoiState& fish = koiSchool[static_cast<std::size_t>(*index)];
    float d = random_.uniform(0.22f, 0.34f);
    // Sends the fish toward the wider side of the pond: from 0.7 with a draw of 0.3 the goal is
    // 0.4. The negated test also sends a NaN position down this branch.
    if (!(fish.u < 0.5f)) {
        d = -d;
    }
    fish.goalU = std::clamp(fish.u + d, 0.16f, 0.84f);
    fish.goalV = std::max(std::min(fish.v + random_.uniform(-0.05f, 0.05f), h - 0.11f), 0.12f);
    fish.targetSubmerge = 0.16f;
    fish.mood = KoiMood::dashBurst;
    // The burst lasts 1.8 while the goal holds for 6.5, so the fish keeps its destination after
    // the dash ends.
    fish.moodTimer = 1.8f;
    fish.kickBoost = 0.85f;
    fish.goalTimer = 6.5f;
    const SceneFloat2 q = lakeUVToScreen(fish.u, fish.v, lastScreenSize.x, lastScreenSize.y);
    addRipple(true, q.x, q.y, 0.65f);
}

void SceneSimulation::resetPond() {
    if (maxKoiCapacity <= 0) {
        return;
    }
    // Only the pond file's owner rewrites it; a scene that merely shows the pond resets in memory.
    if (!isReadOnlyPreview && (pondFileLock_.held() || isCoordinatedMultiStagePond)) {
        if (!pondSaveWorker_) {
            pondSaveWorker_ =
                std::make_unique<PondSaveWorker>(KoiPondFile::maxStoredFish, PondSaveWorker::kTextCapacity);
        }
        const double now = wallClock();
        // The job carries only the pond id, the time and the starter flag. The school on screen is
        // rebuilt separately by setupKoiSchool below.
        pondSaveWorker_->post([&](PondSaveWorker::Save& save) {
            save.pondId = cartridge.pondSaveId;
            save.now = now;
            save.starter = true;
        });
    }
    // Pellets are ended and their claims dropped before the new school is set up, so no slot stays
    // reserved for a fish index of the old one.
    for (int t = pelletStartIdx; t < totalParticles; ++t) {
        const auto s = static_cast<std::size_t>(t);
        pLife[s] = 0;
        petalClaimedByKoi[s] = -1;
        petalSuctionScale[s] = 1;
    }
    hasActivePellets = false;
    pondStatusBanner = std::string(pondTexts().bannerResetStarter);
    setupKoiSchool(maxKoiCapacity);
}

// Takes totals decided elsewhere. It calls no coin callback and does not mark the pond dirty, so
// values pushed in are not reported back as changes. Without a banner the current one stays.
void SceneSimulation::setPondStats(int coins, int feeds, int births, std::optional<std::string> banner) {
    pondCoins = coins;
    totalUserFeedsCount = feeds;
    totalPondBirthsCount = births;
    if (banner) {
        pondStatusBanner = std::move(*banner);
    }
}

SceneSimulation::KoiRosterEntry SceneSimulation::makeRosterEntry(const KoiState& fish) const {
    // clamp alone would let NaN through, and the casts to int below need finite values, so
    // anything not finite gets the fallback.
    auto limited = [](float x, float lo, float hi, float fallback) {
        return std::isfinite(x) ? std::clamp(x, lo, hi) : fallback;
    };
    const float size = limited(fish.sizeScale, 0.26f, 2.15f, 0.4f);
    const float potential = limited(fish.geneticMax, 0.66f, 2.15f, 1.25f);
    const float meals = limited(fish.mealsEaten, 0, 1'000'000, 0);
    const float trust = limited(fish.trust, 0, 1, 0.08f);
    const auto texts = pondTexts();
    KoiRosterEntry e;
    e.id = fish.id;
    e.customName = ThemeText::trimmed(fish.customName);
    e.varietyName = koiVarietyName(fish.signedVariant);
    e.speciesCode = koiSpeciesCode(fish.signedVariant);
    e.generation = std::clamp(fish.generation, 1, 9999);
    if (!e.customName.empty()) {
        e.displayTitle = texts.fishNicknamedTitle(e.varietyName, e.customName);
    } else {
        // The generation is the row's second line; the title is the variety alone.
        e.displayTitle = e.varietyName;
    }
    // Size 1 stands for 34 cm; 1.25 gives 42.5, which rounds to 43.
    e.lengthCm = std::max(8, static_cast<int>(std::round(34 * size)));
    e.stageLabel = koiLifeStageLabel(e.speciesCode, size, potential);
    e.mealsCount = static_cast<int>(std::round(meals));
    e.trust = trust;
    // The tests run from the highest step down, and each bound belongs to the upper label.
    e.trustLabel = std::string(trust >= 0.72f   ? texts.trustDeepBond
                               : trust >= 0.36f ? texts.trustFriendly
                               : trust >= 0.16f ? texts.trustWarmingUp
                                                : texts.trustShy);
    e.isFollowingParent = size < 0.54f && fish.parentId.has_value();
    e.isLocked = fish.isLocked;
    e.sellPriceCoins = koiSellPrice(fish);
    e.sizeScale = size;
    return e;
}

std::vector<SceneSimulation::KoiRosterEntry> SceneSimulation::koiRosterEntries() const {
    std::vector<KoiRosterEntry> entries;
    entries.reserve(koiSchool.size());
    for (const KoiState& fish : koiSchool) {
        entries.push_back(makeRosterEntry(fish));
    }
    // Largest first, with equal sizes kept in school order so rows do not swap between calls. The
    // sizes are finite by now, which the comparison needs to give a consistent order.
    std::stable_sort(entries.begin(), entries.end(), [](const KoiRosterEntry& a, const KoiRosterEntry& b) {
        return a.sizeScale > b.sizeScale;
    });
    return entries;
}
