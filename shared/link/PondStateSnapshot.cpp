#include "shared/link/PondStateSnapshot.h"

#include "shared/records/PondRules.h"

using namespace linkjson;

void applyPondRules(PondStateSnapshot& pond) {
    pond.isFull = pondIsFull(pond.fishCount, pond.maxCapacity);
    pond.canAdoptStarterFry = !pond.isFull && pondAffords(pond.pondCoins, kStarterFryPriceCoins);
    for (PondShopSpeciesItem& species : pond.shopSpecies) {
        species.isAffordable = pondAffords(pond.pondCoins, species.priceCoins);
    }
    for (PondFishItem& fish : pond.fishes) {
        fish.isReleasable = koiReleasable(fish.isLocked, pond.fishCount, pond.pondCoins);
    }
}

bool encodeRecord(const PondFishItem& f, ordered_json& out) {
    out = ordered_json::object();
    return put(out, "id", f.id) && put(out, "customName", f.customName) &&
           put(out, "displayTitle", f.displayTitle) && put(out, "varietyName", f.varietyName) &&
           put(out, "speciesCode", f.speciesCode) && put(out, "generation", f.generation) &&
           put(out, "lengthCm", f.lengthCm) && put(out, "stageLabel", f.stageLabel) &&
           put(out, "mealsCount", f.mealsCount) && put(out, "trust", f.trust) &&
           put(out, "trustLabel", f.trustLabel) && put(out, "isFollowingParent", f.isFollowingParent) &&
           put(out, "isLocked", f.isLocked) && put(out, "sellPriceCoins", f.sellPriceCoins) &&
           put(out, "sizeScale", f.sizeScale) && put(out, "isReleasable", f.isReleasable);
}

bool decodeRecord(const json& in, PondFishItem& f) {
    return in.is_object() && required(in, "id", f.id) && required(in, "customName", f.customName) &&
           required(in, "displayTitle", f.displayTitle) && required(in, "varietyName", f.varietyName) &&
           required(in, "speciesCode", f.speciesCode) && required(in, "generation", f.generation) &&
           required(in, "lengthCm", f.lengthCm) && required(in, "stageLabel", f.stageLabel) &&
           required(in, "mealsCount", f.mealsCount) && required(in, "trust", f.trust) &&
           required(in, "trustLabel", f.trustLabel) &&
           required(in, "isFollowingParent", f.isFollowingParent) && required(in, "isLocked", f.isLocked) &&
           required(in, "sellPriceCoins", f.sellPriceCoins) && required(in, "sizeScale", f.sizeScale) &&
           defaulted(in, "isReleasable", f.isReleasable, false);
}

bool encodeRecord(const PondStateSnapshot& p, ordered_json& out) {
    out = ordered_json::object();
    auto shop = [](const PondShopSpeciesItem& s, ordered_json& o) { return encodeRecord(s, o); };
    auto fish = [](const PondFishItem& f, ordered_json& o) { return encodeRecord(f, o); };
    return put(out, "available", p.available) && put(out, "pondCoins", p.pondCoins) &&
           put(out, "fishCount", p.fishCount) && put(out, "maxCapacity", p.maxCapacity) &&
           put(out, "adultCount", p.adultCount) && put(out, "totalFeeds", p.totalFeeds) &&
           put(out, "totalBirths", p.totalBirths) && put(out, "statusBanner", p.statusBanner) &&
           putList(out, "shopSpecies", p.shopSpecies, shop) && putList(out, "fishes", p.fishes, fish) &&
           put(out, "isFull", p.isFull) && put(out, "canAdoptStarterFry", p.canAdoptStarterFry);
}

bool decodeRecord(const json& in, PondStateSnapshot& p) {
    auto shop = [](const json& j, PondShopSpeciesItem& s) { return decodeRecord(j, s); };
    auto fish = [](const json& j, PondFishItem& f) { return decodeRecord(j, f); };
    return in.is_object() && required(in, "available", p.available) &&
           required(in, "pondCoins", p.pondCoins) && required(in, "fishCount", p.fishCount) &&
           required(in, "maxCapacity", p.maxCapacity) && required(in, "adultCount", p.adultCount) &&
           required(in, "totalFeeds", p.totalFeeds) && required(in, "totalBirths", p.totalBirths) &&
           required(in, "statusBanner", p.statusBanner) &&
           requiredList(in, "shopSpecies", p.shopSpecies, shop) &&
           requiredList(in, "fishes", p.fishes, fish) && defaulted(in, "isFull", p.isFull, false) &&
           defaulted(in, "canAdoptStarterFry", p.canAdoptStarterFry, false);
}
