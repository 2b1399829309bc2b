#pragma once

#include "shared/link/LinkJSON.h"
#include "shared/link/PondFishItem.h"
#include "shared/link/PondShopSpeciesItem.h"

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

    bool operator==(const PondStateSnapshot&) const = default;
};

bool encodeRecord(const PondStateSnapshot& pond, linkjson::ordered_json& out);
bool decodeRecord(const linkjson::json& in, PondStateSnapshot& out);
