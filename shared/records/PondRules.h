#pragma once

#include <cstdint>

// The pond economy's rules: the scene's actions refuse what they forbid, and the engine's snapshot
// tells the studio which actions they allow.

inline constexpr int kStarterFryPriceCoins = 40;

constexpr bool pondIsFull(std::int64_t fishCount, std::int64_t capacity) {
    return fishCount >= capacity;
}

constexpr bool pondAffords(std::int64_t coins, std::int64_t priceCoins) {
    return coins >= priceCoins;
}

// A locked fish stays; the last fish goes only when the coins buy a starter fry to follow it.
constexpr bool koiReleasable(bool isLocked, std::int64_t fishCount, std::int64_t coins) {
    return !isLocked && (fishCount > 1 || pondAffords(coins, kStarterFryPriceCoins));
}
