#include "engine/BackdropMode.h"

#include "shared/themes/ThemeText.h"

#include <algorithm>

BackdropMode BackdropMode::parse(std::string_view text) {
    BackdropMode mode;
    if (text == "same") {
        mode.kind = Kind::same;
    } else if (text == "auto_panorama") {
        mode.kind = Kind::autoPanorama;
    } else if (text.starts_with("scene:")) {
        mode.kind = Kind::scene;
        std::vector<std::string> pieces;
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find(':', start), text.size());
            if (end > start) {
                pieces.emplace_back(text.substr(start, end - start));
            }
            start = end + 1;
        }
        if (pieces.size() >= 2) {
            mode.themeId = pieces[1];
        }
        if (pieces.size() >= 3) {
            mode.role = pieces[2];
        }
    } else if (text.starts_with("theme:")) {
        mode.kind = Kind::theme;
        mode.themeId = text.substr(6);
    } else if (text.starts_with("photo:")) {
        mode.kind = Kind::photo;
        mode.photoPath = std::string(text.substr(6));
    }
    return mode;
}

std::optional<std::string> BackdropMode::namedThemeId() const {
    if (kind == Kind::scene || kind == Kind::theme) {
        return themeId;
    }
    return std::nullopt;
}

std::string defaultBackdropMode(int index) {
    return index == 0 ? "same" : "auto_panorama";
}

const ThemeCartridge* findAvailableTheme(const std::vector<ThemeCartridge>& themes, std::string_view id) {
    const std::string wanted = ThemeText::nfc(id);
    const auto found = std::find_if(themes.begin(), themes.end(), [&](const ThemeCartridge& theme) {
        return ThemeText::nfc(theme.id) == wanted;
    });
    return found == themes.end() ? nullptr : &*found;
}
