#include "engine/AppDelegate.h"

#include "shared/themes/ThemePackError.h"

// Theme packs the user or the system hands to the engine.

AppDelegate::ThemePackImportOutcome AppDelegate::importThemePack(const std::filesystem::path& url) {
    ThemePackResult<ThemeCartridge> result = ThemeCartridge::importThemePack(url);
    if (auto* cartridge = std::get_if<ThemeCartridge>(&result)) {
        return {std::move(*cartridge), {}};
    }
    return {std::nullopt, std::get<ThemePackError>(result).localizedDescription};
}
