#pragma once

// Apart from DesktopWindow.h, so that those who only hand the choice on need no windows of their own.
namespace platform {

// How a desktop window keeps below the other windows.
enum class DesktopWindowStyle {
    // Managed, of the desktop's type: the window manager keeps it at the bottom with the desktop
    // windows, and a compositing manager paints it as the desktop (an unmanaged screen-sized window
    // is a full-screen overlay to xfwm4, which then shows it alone, and lies above every managed
    // window in kwin's scene). It keeps below another program's desktop window itself.
    belowIcons = 1,
    // Managed, titled kDesktopShellStageTitle: our GNOME Shell extension moves it into the shell's
    // background (an unmanaged window would lie above every other one there).
    shellBackground,
};

} // namespace platform
