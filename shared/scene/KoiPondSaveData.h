#pragma once

#include <optional>
#include <string>
#include <vector>

// One fish as the pond file stores it. Every record made by the pond code holds its fields inside
// the value ranges applied by KoiPondFile::applyValueRules.
struct KoiSavedFish {
    std::string id;
    std::string customName;
    int generation = 1;
    float signedVariant = 1;
    float sizeScale = 0.4f;
    float geneticMax = 1.25f;
    float mealsEaten = 0;
    float trust = 0.08f;
    std::optional<std::string> parentId;
    double bornAt = 0;
    std::optional<bool> isLocked;
    std::optional<int> preferredScreenSlot;

    bool operator==(const KoiSavedFish&) const = default;
};

// The root record of a pond file.
struct KoiPondSaveData {
    int version = 3;
    std::optional<int> pondCoins;
    int totalUserFeeds = 0;
    int totalBirths = 0;
    std::vector<KoiSavedFish> fishes;

    bool operator==(const KoiPondSaveData&) const = default;
};
