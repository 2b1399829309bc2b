#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

// One species the pond shop offers; identified by `speciesCode`.
struct PondShopSpeciesItem {
    std::int64_t speciesCode = 0;
    std::string name;
    std::string badge;
    std::string subtitle;
    std::int64_t priceCoins = 0;
    std::int64_t maxCm = 0;
    // The pond's coins pay the price; set where the shop is shown with the pond's coins.
    bool isAffordable = false;

    bool operator==(const PondShopSpeciesItem&) const = default;
};

// JSON whose keys are the field names, as the link carries it; every field but isAffordable (false
// when missing) is required.
bool encodeRecord(const PondShopSpeciesItem& item, nlohmann::ordered_json& out);
bool decodeRecord(const nlohmann::json& in, PondShopSpeciesItem& out);
