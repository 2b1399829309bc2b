#pragma once

#include "engine/TrayMenuState.h"

#include <vector>

// The engine's core as the tray frontend sees it: what the menus show, and what their items and the
// status menu's opening and closing do. Main thread.
class TrayCore {
public:
    // The status menu, the main menu and the icon's look, in the active language.
    virtual TrayMenuState trayMenuState() const = 0;
    // The theme library submenu: the themes, each display's backdrop choices, the import and folder
    // items.
    virtual std::vector<TrayMenuItem> themeLibraryItems() const = 0;
    // A menu item was chosen. An action that lacks what its command needs does nothing.
    virtual void performTrayAction(const TrayAction& action) = 0;
    // The status menu is about to show, or was closed.
    virtual void statusMenuWillOpen() = 0;
    virtual void statusMenuDidClose() = 0;
    // No close of the open status menu was seen in time, and the menu no longer shows.
    virtual void statusMenuCloseUnseen() = 0;

protected:
    ~TrayCore() = default;
};
