#pragma once

#include "shared/themes/ThemeCartridge.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One display's backdrop mode text, read by its grammar:
//   "same"                            the active theme's primary scene
//   "auto_panorama"                   the active theme's panorama scene
//   "scene:" + id + ":" + role        a theme's primary scene, or its panorama with the role "secondary"
//   "theme:" + id                     a theme
//   "photo:" + absolute path          a custom photo under the active theme's scene
// Any other text is kept as it is and shows the active theme.
struct BackdropMode {
    enum class Kind { same = 1, autoPanorama, scene, theme, photo, other };

    Kind kind = Kind::other;
    // scene: the second piece of the text split at ":" with empty pieces dropped (empty when there is
    // none); theme: the text after "theme:".
    std::string themeId;
    // scene: the third piece, when there is one.
    std::optional<std::string> role;
    // photo: the text after "photo:".
    std::filesystem::path photoPath;

    static BackdropMode parse(std::string_view text);

    // The theme a "scene:" or "theme:" mode names; none for the other kinds.
    std::optional<std::string> namedThemeId() const;
};

// "same" for the first screen, "auto_panorama" for every other.
std::string defaultBackdropMode(int index);

// The available theme whose id is canonically equal to `id`, or null.
const ThemeCartridge* findAvailableTheme(const std::vector<ThemeCartridge>& themes, std::string_view id);
