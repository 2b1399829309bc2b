#pragma once

#include <optional>
#include <string>
#include <vector>

// What the tray's menus show and what their items do, as plain values: the engine's core builds them
// and the tray frontend turns them into menus, and a click into a call back on the core.

// What a menu item does when it is chosen.
enum class TrayCommand {
    none,
    openStudio,
    startSaver,
    toggleSound,
    togglePause,
    toggleLaunchAtLogin,
    checkForUpdates,
    quit,
    closeWindow,
    // The theme library's items: a theme (key: its id), a display's backdrop (key: the display,
    // mode: its backdrop mode), a display's own photo, photo pond and mirror image (key: the display).
    selectTheme,
    selectBackdrop,
    pickCustomPhoto,
    togglePhotoPond,
    toggleFlip,
    importThemePack,
    openThemesFolder,
};

struct TrayAction {
    TrayCommand command = TrayCommand::none;
    std::string key{};
    std::string mode{};
    bool operator==(const TrayAction&) const = default;
};

// One item of a menu: a separator, an action, or a submenu of its own items.
struct TrayMenuItem {
    // Empty with no submenu and no action: a separator.
    std::string title{};
    TrayAction action{};
    // The key chord that chooses it ("Ctrl+M"); empty: none.
    std::string shortcut{};
    // The check mark of a checkable item; none: the item is not checkable.
    std::optional<bool> checked{};
    std::vector<TrayMenuItem> submenu{};
    // The theme library goes here as this item's submenu (built on its own, see themeLibraryItems).
    bool themeLibrary = false;

    static TrayMenuItem separator() { return {}; }
    bool isSeparator() const {
        return title.empty() && action.command == TrayCommand::none && submenu.empty() && !themeLibrary;
    }
    bool operator==(const TrayMenuItem&) const = default;
};

// The status item's menu and the main menu as they show now, and the status icon's look.
struct TrayMenuState {
    std::vector<TrayMenuItem> statusMenu;
    // The main menu's top menus (the application's, Edit, Window), each with its items.
    std::vector<TrayMenuItem> mainMenu;
    // The user paused: the status icon is drawn dimmed.
    bool paused = false;
    bool operator==(const TrayMenuState&) const = default;
};
