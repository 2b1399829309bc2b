#pragma once

#include <filesystem>
#include <string>

// One selectable scene of a theme; identified by `id`, which equals `modeValue`.
struct ThemeSceneChoiceItem {
    std::string id;
    // The backdrop mode that selects the scene: "scene:<theme id>:primary" or ":secondary".
    std::string modeValue;
    std::string themeId;
    std::string themeTitle;
    std::string slotBadge;
    std::string sceneTitle;
    std::filesystem::path imageURL;

    bool operator==(const ThemeSceneChoiceItem&) const = default;
};
