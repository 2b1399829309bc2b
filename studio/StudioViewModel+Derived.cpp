// Values the views show that follow from the model's state: theme lookups, displays in screen order,
// the scenes of a theme and of a display, and the pictures of tiles, themes and fish.

#include "studio/StudioViewModel.h"

#include "shared/localization/AppLocaleStrings.h"

#include <cmath>
#include <system_error>

namespace {

// Resolves the model's stored ids, keys and mode strings into themes, scenes and image requests. A
// backdrop mode is either a prefixed string, such as "scene:reef:primary", or a bare word such as
// "auto_panorama"; what can't be resolved mostly falls back to the active theme. The theme getters
// build on themeWithId and return pointers into the theme list, so these must not be kept across a
// change of that list. Image requests only describe a picture by kind and path, and nothing is
// loaded here.
constexpr std::string_view kPhotoPrefix = "photo:";
constexpr std::string_view kScenePrefix = "scene:";
constexpr std::string_view kThemePrefix = "theme:";
constexpr std::string_view kAutoPanorama = "auto_panorama";

bool startsWith(std::string_view text, std::string_view prefix) {
    // substr shortens the count to what is there, so a text shorter than the prefix simply
    // compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

// The overload with an error code doesn't throw; a path that can't be examined counts as missing.
bool fileExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

// Linear search in which the first match wins. Callers must handle null, since stored ids and mode
// strings can name a theme that isn't in the list.
const ThemeCartridge* StudioViewModel::themeWithId(std::string_view id) const {
    for (const ThemeCartridge& theme : themes()) {
        if (theme.id == id) {
            return &theme;
        }
    }
    return nullptr;
}

// Falls back to the first theme when the active id matches none, so null means that there are no
// themes.
const ThemeCartridge* StudioViewModel::activeTheme() const {
    if (const ThemeCartridge* theme = themeWithId(activeThemeId_)) {
        return theme;
    }
    return themes().empty() ? nullptr : &themes().front();
}

const ThemeCartridge* StudioViewModel::previewedTheme() const {
    if (const ThemeCartridge* theme = themeWithId(selectedPreviewThemeId_)) {
        return theme;
    }
    return activeTheme();
}

// The palette follows the active theme until a theme is chosen for it, and again if the chosen id
// no longer matches.
const ThemeCartridge* StudioViewModel::paletteTheme() const {
    if (!scenePaletteThemeId_.empty()) {
        if (const ThemeCartridge* theme = themeWithId(scenePaletteThemeId_)) {
            return theme;
        }
    }
    return activeTheme();
}

// Returns copies ordered from left to right, so callers may keep or walk them while
// displayBackdrops_ changes.
std::vector<DisplayBackdropConfig> StudioViewModel::sortedDisplayBackdrops() const {
    // Left edges within one point count as equal and keep the engine's order. That order is no strict
    // weak ordering, so the sort is a plain insertion sort: stable and defined for any comparison,
    // and there are only ever a few displays.
    std::vector<std::size_t> order(displayBackdrops_.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    const auto before = [this](std::size_t a, std::size_t b) {
        const double xa = displayBackdrops_[a].frameOriginX;
        const double xb = displayBackdrops_[b].frameOriginX;
        // Left edges at 1920.0 and 1920.6 differ by 0.6 and keep their index order, while 0 and
        // 1920 are ordered by position.
        if (std::abs(xa - xb) > 1.0) {
            return xa < xb;
        }
        return a < b;
    };
    for (std::size_t i = 1; i < order.size(); ++i) {
        // Testing j > 0 first keeps j - 1 from wrapping. The element moves left until its
        // neighbour need not come after it.
        for (std::size_t j = i; j > 0 && before(order[j], order[j - 1]); --j) {
            std::swap(order[j], order[j - 1]);
        }
    }
    std::vector<DisplayBackdropConfig> sorted;
    sorted.reserve(order.size());
    for (std::size_t index : order) {
        sorted.push_back(displayBackdrops_[index]);
    }
    return sorted;
}

// The stored key counts only while a display has it. After that come the main display and then the
// first in model order, which need not be the leftmost. The result is empty only without displays
// or when the chosen display's own key is empty; selectedMonitorKey_ itself is left as it is.
std::string StudioViewModel::effectiveSelectedMonitorKey() const {
    if (!selectedMonitorKey_.empty()) {
        for (const DisplayBackdropConfig& display : displayBackdrops_) {
            if (display.displayKey == selectedMonitorKey_) {
                return selectedMonitorKey_;
            }
        }
    }
    for (const DisplayBackdropConfig& display : displayBackdrops_) {
        if (display.isMain) {
            return display.displayKey;
        }
    }
    return displayBackdrops_.empty() ? std::string() : displayBackdrops_.front().displayKey;
}

// The primary scene is listed for any theme, the secondary one only when its file exists. The id
// equals the mode value, so a chosen item can be applied as it stands.
std::vector<ThemeSceneChoiceItem> StudioViewModel::sceneChoiceItems(const ThemeCartridge& theme) const {
    const auto gallery = AppLocaleStrings::forLanguage(activeLanguage_).gallery;
    const bool namesSecondary = theme.secondaryBgImageURL.has_value();
    const std::string primaryMode = std::string(kScenePrefix) + theme.id + ":primary";
    std::vector<ThemeSceneChoiceItem> items{{
        .id = primaryMode,
        .modeValue = primaryMode,
        .themeId = theme.id,
        .themeTitle = theme.displayTitle,
        .slotBadge =
            std::string(namesSecondary ? gallery.sceneSlotPrimaryA : gallery.sceneSlotPrimaryDefault),
        .sceneTitle = namesSecondary ? theme.primarySceneLabel : theme.displayTitle,
        .imageURL = theme.bgImageURL,
    }};
    // Tests the disk on each call. A theme that names a secondary picture whose file is missing
    // yields one item, still with the A badge and the primary scene's label.
    if (namesSecondary && fileExists(*theme.secondaryBgImageURL)) {
        const std::string secondaryMode = std::string(kScenePrefix) + theme.id + ":secondary";
        items.push_back({
            .id = secondaryMode,
            .modeValue = secondaryMode,
            .themeId = theme.id,
            .themeTitle = theme.displayTitle,
            .slotBadge = std::string(gallery.sceneSlotSecondaryB),
            .sceneTitle = theme.secondarySceneLabel,
            .imageURL = *theme.secondaryBgImageURL,
        });
    }
    return items;
}

// Brings the ways of naming a scene into one form, so that displays can be compared with scene
// cards: "theme:reef" becomes "scene:reef:primary". Photos have no scene. Bare modes such as
// "same" resolve through the active theme.
std::optional<std::string> StudioViewModel::appliedSceneMode(const DisplayBackdropConfig& display) const {
    const std::string_view mode = display.mode;
    if (startsWith(mode, kPhotoPrefix)) {
        return std::nullopt;
    }
    if (startsWith(mode, kScenePrefix)) {
        return display.mode;
    }
    if (startsWith(mode, kThemePrefix)) {
        return std::string(kScenePrefix) + std::string(mode.substr(kThemePrefix.size())) + ":primary";
    }
    const ThemeCartridge* theme = activeTheme();
    if (!theme) {
        return std::nullopt;
    }
    // The display condition fails only for a main display that is the sole one, which therefore
    // shows the primary scene. Only the presence of a secondary path is checked here, not the
    // file.
    const bool secondary = mode == kAutoPanorama && (!display.isMain || displayBackdrops_.size() != 1) &&
                           theme->secondaryBgImageURL.has_value();
    return std::string(kScenePrefix) + theme->id + (secondary ? ":secondary" : ":primary");
}

std::optional<StudioImageRequest> StudioViewModel::themeThumbnailRequest(const ThemeCartridge& theme) const {
    if (!theme.previewImageURL) {
        return std::nullopt;
    }
    StudioImageRequest request;
    request.kind = StudioImageRequest::Kind::themeThumbnail;
    request.key = QString::fromStdString(theme.id);
    request.path = *theme.previewImageURL;
    return request;
}

std::optional<StudioImageRequest>
StudioViewModel::customPhotoThumbnailRequest(const std::filesystem::path& path, const QString& key) const {
    if (path.empty()) {
        return std::nullopt;
    }
    StudioImageRequest request;
    request.kind = StudioImageRequest::Kind::photoThumbnail;
    request.key = key;
    request.path = path;
    return request;
}

// A branch that finds no picture doesn't return but drops to the active theme's primary picture at
// the end. That covers an empty photo path, a scene mode with fewer than three pieces, an unknown
// theme id and the mode "same".
std::optional<StudioImageRequest>
StudioViewModel::monitorTileRequest(const DisplayBackdropConfig& display) const {
    const std::string_view mode = display.mode;
    if (startsWith(mode, kPhotoPrefix)) {
        // The path stored with the display wins over the one carried in the mode string.
        const std::string path = display.customPhotoPath.empty()
                                     ? std::string(mode.substr(kPhotoPrefix.size()))
                                     : display.customPhotoPath;
        if (!path.empty()) {
            return customPhotoThumbnailRequest(path, QString::fromStdString(path));
        }
    } else if (startsWith(mode, kScenePrefix)) {
        const auto pieces = backdropModePieces(mode);
        // Pieces 1 and 2, the theme id and the slot, may be read only after this check.
        if (pieces.size() >= 3) {
            if (const ThemeCartridge* theme = themeWithId(pieces[1])) {
                if (pieces[2] == "secondary" && theme->secondaryBgImageURL) {
                    return StudioImageRequest::sceneThumbnail(theme->bgImageURL, theme->secondaryBgImageURL);
                }
                return StudioImageRequest::sceneThumbnail(theme->bgImageURL);
            }
        }
    } else if (startsWith(mode, kThemePrefix)) {
        if (const ThemeCartridge* theme = themeWithId(mode.substr(kThemePrefix.size()))) {
            return StudioImageRequest::sceneThumbnail(theme->bgImageURL);
        }
    } else if (mode == kAutoPanorama) {
        if (const ThemeCartridge* theme = activeTheme()) {
            if ((!display.isMain || displayBackdrops_.size() != 1) && theme->secondaryBgImageURL) {
                // The secondary picture when its file exists, which the worker tests.
                return StudioImageRequest::sceneThumbnail(theme->bgImageURL, theme->secondaryBgImageURL);
            }
            return StudioImageRequest::sceneThumbnail(theme->bgImageURL);
        }
    }
    if (const ThemeCartridge* theme = activeTheme()) {
        return StudioImageRequest::sceneThumbnail(theme->bgImageURL);
    }
    return std::nullopt;
}

std::optional<StudioImageRequest> StudioViewModel::fishSpriteRequest(qint64 speciesCode) const {
    const ThemeCartridge* theme = activeTheme();
    if (!theme || !theme->underwaterAtlasURL) {
        return std::nullopt;
    }
    StudioImageRequest request;
    request.kind = StudioImageRequest::Kind::fishSprite;
    request.path = *theme->underwaterAtlasURL;
    // Species codes count from 1 and sprites from 0: code 1 gives sprite 0 and code 8 gives 7.
    // Codes outside that range are clamped, so 0 gives 0 and 20 gives 7.
    request.spriteIndex = static_cast<int>(std::clamp<qint64>(speciesCode - 1, 0, 7));
    return request;
}
