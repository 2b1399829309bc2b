#pragma once

#include <optional>

#include <QRect>

namespace platform {

// Another program's desktop window (the icon layer of xfdesktop, pcmanfm, caja, nemo or plasmashell)
// and what it lets show of a stage below it.
enum class OtherDesktopWindow {
    none = 0,   // no other program draws the desktop (or off X11)
    seeThrough, // with an alpha channel, blended by a compositing manager: the stage shows through it
    opaque,     // opaque: the desktop's own picture shows (the scene's still)
    unblended,  // with an alpha channel, and no compositing manager blends it: the screen shows black
};

// The other desktop window over `area` (root pixels; the whole screen when none), the one that hides
// the most where several lie there: none when no such window covers the area.
OtherDesktopWindow readOtherDesktopWindow(std::optional<QRect> area = std::nullopt);

// Whether another program's desktop window hides what lies below it (opaque, or unblended).
bool anotherDesktopHidesStages();

} // namespace platform
