#pragma once

#include "platform/Screens.h"
#include "shared/themes/ThemeCartridge.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the command dispatcher, the snapshot builder and the tests ask of the engine. The engine's
// AppDelegate implements it; tests may put a fake in its place. Main thread.
class EngineFacade {
public:
    virtual ~EngineFacade() = default;

    // The connected screens, the primary one first.
    virtual std::vector<platform::ScreenInfo> currentScreens() const = 0;

    // Themes.
    virtual void reloadThemes() = 0;
    virtual void activateTheme(const std::string& id) = 0;
    virtual void openThemeCartridge(const std::filesystem::path& url) = 0;
    virtual std::optional<ThemeCartridge> activeThemeCartridge() const = 0;

    // Per-display backdrops.
    virtual std::string backdropMode(const platform::ScreenInfo& screen, int index) const = 0;
    virtual std::string explicitBackdropMode(const std::string& displayKey,
                                             const std::vector<platform::ScreenInfo>& screens) const = 0;
    virtual void swapDisplays(const std::string& firstKey, const std::string& secondKey) = 0;

    // The screen saver: enters or leaves it (entering is refused while the session is locked or the
    // displays sleep); lays its windows out again after its target display or exit setting changed.
    virtual void setScreenSaverActive(bool on) = 0;
    virtual void configureSaverWindows() = 0;

    // Sends the engine's state to the studio while the studio process runs.
    virtual void publishStateIfStudioRunning() = 0;
};
