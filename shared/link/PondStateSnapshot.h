#pragma once

#include "shared/link/LinkJSON.h"
#include "shared/link/PondFishItem.h"
#include "shared/records/PondShopSpeciesItem.h"

#include <cstdint>
#include <string>
#include <vector>

// The pond as the studio shows it. A default record is what the engine sends when no stage keeps a pond.
struct PondStateSnapshot {
    bool available = false;
    std::int64_t pondCoins = 120;
    std::int64_t fishCount = 0;
    std::int64_t maxCapacity = 22;
    std::int64_t adultCount = 0;
    std::int64_t totalFeeds = 0;
    std::int64_t totalBirths = 0;
    std::string statusBanner;
    std::vector<PondShopSpeciesItem> shopSpecies;
    std::vector<PondFishItem> fishes;
    // The engine's rules for the sheet's buttons, from the fields above.
    bool isFull = false;
    bool canAdoptStarterFry = true;

    bool operator==(const PondStateSnapshot&) const = default;
};

// Sets the rule fields of the pond, its fish and its shop from its counts, coins and locks, as the
// scene's pond actions decide.
void applyPondRules(PondStateSnapshot& pond);

bool encodeRecord(const PondStateSnapshot& pond, linkjson::ordered_json& out);
bool decodeRecord(const linkjson::json& in, PondStateSnapshot& out);
