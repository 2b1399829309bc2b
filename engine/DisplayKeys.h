#pragma once

#include "platform/Screens.h"
#include "shared/localization/AppLanguage.h"

#include <cstdint>
#include <string>
#include <vector>

// Names of one screen: the display key that per-display settings and commands are stored under, and
// the label shown for it. Both are computed afresh from the connected screens at every use; `screens`
// is the current screen list and `index` the screen's position in it.
//
// Key forms: the trimmed name when no other connected screen shares it; a shared name followed by
// "_" and the display number, or by "_screen" and the index when the screen has no display number;
// "display_" + number or "screen_" + index for a screen without a name. The index forms can't equal a
// number form, since a number suffix is digits only.
std::string screenKey(const platform::ScreenInfo& screen, int index,
                      const std::vector<platform::ScreenInfo>& screens);

// The base name, " #" and the position when the name is shared, then " (width×height)".
std::string displayLabel(const platform::ScreenInfo& screen, int index,
                         const std::vector<platform::ScreenInfo>& screens, AppLanguage language);

// The display numbers of the screens, 0 for a screen without one.
std::vector<std::uint32_t> screenDisplayIDs(const std::vector<platform::ScreenInfo>& screens);

// The base text of a screen's label: a fallback with the position for a screen without a name, the
// localized built-in names for a laptop's panel, otherwise the name itself.
std::string localizedDisplayName(const std::string& trimmedName, int index, bool isBuiltIn,
                                 AppLanguage language);
