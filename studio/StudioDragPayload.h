#pragma once

#include "shared/link/DisplayBackdropConfig.h"
#include "shared/themes/ThemeCartridge.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What is dragged between the studio's views: one text, a prefix and a value with nothing escaped,
// carried under the studio's own MIME type. Theme cards carry "nb-theme:" + a theme id, scene cards
// "nb-scene:" + a scene's backdrop mode, display units "nb-swap:" + a display key.
inline constexpr std::string_view kStudioDragMimeType = "application/x-nimbrel-item";

enum class StudioDragKind {
    scene = 1,
    swap,
    theme,
};

struct StudioDragPayload {
    StudioDragKind kind = StudioDragKind::scene;
    std::string value;

    bool operator==(const StudioDragPayload&) const = default;
};

// The dragged text of a payload.
std::string studioDragText(StudioDragKind kind, std::string_view value);

// What a dropped text asks for: the prefixes are tried in the order "nb-scene:", "nb-swap:",
// "nb-theme:", and the value must be "scene:" + the id of an installed theme + ":primary" or
// ":secondary", the key of a listed display, or the id of an installed theme. None for anything else.
std::optional<StudioDragPayload> classifyStudioDragText(std::string_view text,
                                                        const std::vector<ThemeCartridge>& themes,
                                                        const std::vector<DisplayBackdropConfig>& displays);
