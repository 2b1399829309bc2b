#pragma once

#include <cstdint>

namespace platform {

// Puts a top-level window of this program on the workspace the user is on, so that activating it
// afterwards never takes the user to another workspace (EWMH: a _NET_WM_DESKTOP request to the root
// while the window manager manages the window, the property itself on a window not shown yet). A
// window shown on every workspace stays so. Main thread (Qt's connection); nothing off X11 or
// without workspaces.
void moveToCurrentWorkspace(std::uint32_t window, bool shown);

} // namespace platform
