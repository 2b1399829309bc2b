#pragma once

#include <span>
#include <string_view>

namespace platform {

// Narrows the process's fontconfig set to what an interface draws with: every face of `families`
// of normal width or next to it, semi-condensed to semi-expanded (each weight and slant it ships),
// and of every other family only its upright regular face of normal width, which still covers any
// script or symbol the interface's families lack (a bold text in such a script is drawn
// emboldened). Every font match (one per family, size and weight a view shows, weighed
// against every font in the set) then looks at a few hundred fonts rather than the thousands a
// desktop may install. A family of `families` that isn't installed only leaves its characters to the
// other families' faces. Call before anything uses fonts, on any thread (Qt's application object
// uses none while it is set up, so this may run beside it). False, and the set left as the system
// configures it, when fontconfig can't load the configuration.
bool limitFontsToInterface(std::span<const std::string_view> families);

} // namespace platform
