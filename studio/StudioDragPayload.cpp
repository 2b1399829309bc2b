/*
 * Builds and reads the texts that drags carry. Both directions share one prefix table, so a text
 * written for a kind is recognised as that kind again. Reading also checks the value against the
 * current themes and displays, so a drag whose theme or display has gone meanwhile yields nothing.
 */
#include "studio/StudioDragPayload.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// No prefix here begins another, so at most one can match a text; a new one must keep to that.
constexpr std::array<std::pair<StudioDragKind, std::string_view>, 3> kPrefixes{{
    {StudioDragKind::scene, "nb-scene:"},
    {StudioDragKind::swap, "nb-swap:"},
    {StudioDragKind::theme, "nb-theme:"},
}};

bool namesInstalledScene(std::string_view mode, const std::vector<ThemeCartridge>& themes) {
    return std::any_of(themes.begin(), themes.end(), [mode](const ThemeCartridge& theme) {
        const std::string scene = "scene:" + theme.id + ":";
        // The prefix test must come first: it ensures that the mode is long enough for substr,
        // which throws past the end. With the theme id "koi", "scene:koi:primary" loses the 10
        // characters of "scene:koi:" and leaves "primary".
        return mode.starts_with(scene) &&
               (mode.substr(scene.size()) == "primary" || mode.substr(scene.size()) == "secondary");
    });
}

} // namespace

std::string studioDragText(StudioDragKind kind, std::string_view value) {
    for (const auto& [prefixKind, prefix] : kPrefixes) {
        if (prefixKind == kind) {
            return std::string(prefix) + std::string(value);
        }
    }
    // Reached only for a kind that the table lacks.
    return {};
}

std::optional<StudioDragPayload> classifyStudioDragText(std::string_view text,
                                                        const std::vector<ThemeCartridge>& themes,
                                                        const std::vector<DisplayBackdropConfig>& displays) {
    for (const auto& [kind, prefix] : kPrefixes) {
        if (!text.starts_with(prefix)) {
            continue;
        }
        const std::string_view value = text.substr(prefix.size());
        bool known = false;
        switch (kind) {
        case StudioDragKind::scene:
            known = namesInstalledScene(value, themes);
            break;
        case StudioDragKind::swap:
            known = std::any_of(displays.begin(), displays.end(),
                                [value](const DisplayBackdropConfig& d) { return d.displayKey == value; });
            break;
        case StudioDragKind::theme:
            known = std::any_of(themes.begin(), themes.end(),
                                [value](const ThemeCartridge& t) { return t.id == value; });
            break;
        }
        if (!known) {
            return std::nullopt;
        }
        // The value is copied out of the view, so the payload doesn't depend on the dropped text.
        return StudioDragPayload{kind, std::string(value)};
    }
    return std::nullopt;
}
