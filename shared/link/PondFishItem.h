#pragma once

#include "shared/link/LinkJSON.h"

#include <cstdint>
#include <string>

// One fish of the pond's roster; identified by `id`.
struct PondFishItem {
    std::string id;
    std::string customName;
    std::string displayTitle;
    std::string varietyName;
    std::int64_t speciesCode = 0;
    std::int64_t generation = 0;
    std::int64_t lengthCm = 0;
    std::string stageLabel;
    std::int64_t mealsCount = 0;
    float trust = 0;
    std::string trustLabel;
    bool isFollowingParent = false;
    bool isLocked = false;
    std::int64_t sellPriceCoins = 0;
    float sizeScale = 0;
    // The engine would release the fish now.
    bool isReleasable = false;

    bool operator==(const PondFishItem&) const = default;
};

bool encodeRecord(const PondFishItem& item, linkjson::ordered_json& out);
bool decodeRecord(const linkjson::json& in, PondFishItem& out);
