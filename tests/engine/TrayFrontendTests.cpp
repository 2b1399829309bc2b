// The tray frontend on its own, driven through its interface by a core that hands it menus as plain
// values and records what their items ask for.
#include "engine/tray/TrayFrontend.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <optional>
#include <string>
#include <vector>

namespace {

class RecordingCore final : public TrayCore {
public:
    TrayMenuState trayMenuState() const override { return state; }
    std::vector<TrayMenuItem> themeLibraryItems() const override { return library; }
    void performTrayAction(const TrayAction& action) override { actions.push_back(action); }
    void statusMenuWillOpen() override { ++opens; }
    void statusMenuDidClose() override { ++closes; }
    void statusMenuCloseUnseen() override { ++unseenCloses; }

    TrayMenuState state;
    std::vector<TrayMenuItem> library;
    std::vector<TrayAction> actions;
    int opens = 0;
    int closes = 0;
    int unseenCloses = 0;
};

TrayMenuItem item(std::string title, TrayAction action, std::string shortcut = {},
                  std::optional<bool> checked = std::nullopt) {
    TrayMenuItem made;
    made.title = std::move(title);
    made.action = std::move(action);
    made.shortcut = std::move(shortcut);
    made.checked = checked;
    return made;
}

TrayMenuItem submenu(std::string title, std::vector<TrayMenuItem> items) {
    TrayMenuItem made;
    made.title = std::move(title);
    made.submenu = std::move(items);
    return made;
}

// A menu as the user sees it, back as the values it was made from (the library's place as its item).
std::vector<TrayMenuItem> read(const QMenu& menu, const QMenu* library = nullptr) {
    std::vector<TrayMenuItem> items;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            items.push_back(TrayMenuItem::separator());
            continue;
        }
        TrayMenuItem seen;
        seen.title = action->text().toStdString();
        seen.shortcut = action->shortcut().toString().toStdString();
        if (action->isCheckable()) {
            seen.checked = action->isChecked();
        }
        if (action->menu() != nullptr && action->menu() == library) {
            seen.themeLibrary = true;
        } else if (action->menu() != nullptr) {
            seen.submenu = read(*action->menu());
        }
        items.push_back(seen);
    }
    return items;
}

// The values without what a menu does not show: the items' actions.
std::vector<TrayMenuItem> shown(std::vector<TrayMenuItem> items) {
    for (TrayMenuItem& entry : items) {
        entry.action = {};
        entry.submenu = shown(entry.submenu);
    }
    return items;
}

// Chooses every item of the menu and its submenus, in order (the library's through its own menu).
void chooseEvery(const QMenu& menu) {
    for (QAction* action : menu.actions()) {
        if (action->menu() != nullptr) {
            chooseEvery(*action->menu());
        } else if (!action->isSeparator()) {
            action->trigger();
        }
    }
}

class TrayFrontendTest : public ::testing::Test {
protected:
    void SetUp() override {
        TrayMenuItem library;
        library.title = "Themes";
        library.themeLibrary = true;
        core.state.statusMenu = {item("Open", {TrayCommand::openStudio}, "Ctrl+,"),
                                 library,
                                 TrayMenuItem::separator(),
                                 item("Mute", {TrayCommand::toggleSound}, "Ctrl+M", false),
                                 item("Pause", {TrayCommand::togglePause}, "Ctrl+P", true),
                                 item("Quit", {TrayCommand::quit}, "Ctrl+Q")};
        core.library = {
            item("Lake", {TrayCommand::selectTheme, "lake"}, {}, true),
            item("Ember", {TrayCommand::selectTheme, "ember"}, {}, false), TrayMenuItem::separator(),
            submenu("Left Display",
                    {item("Panorama", {TrayCommand::selectBackdrop, "L", "auto_panorama"}, {}, true),
                     item("Flip", {TrayCommand::toggleFlip, "L"}, {}, false)}),
            item("Add…", {TrayCommand::importThemePack})};
    }

    RecordingCore core;
    TrayFrontend tray{core};
};

TEST_F(TrayFrontendTest, MenusShowTheCoresValuesAndEveryItemAsksForItsOwnAction) {
    // Nothing shows before the status icon is made.
    tray.buildStatusMenu();
    EXPECT_EQ(tray.statusMenu(), nullptr);

    tray.makeStatusIcon();
    tray.buildStatusMenu();
    ASSERT_NE(tray.statusMenu(), nullptr);
    ASSERT_NE(tray.themeLibraryMenu(), nullptr);
    EXPECT_EQ(tray.statusItem()->contextMenu(), tray.statusMenu());
    EXPECT_EQ(read(*tray.statusMenu(), tray.themeLibraryMenu()), shown(core.state.statusMenu));
    EXPECT_EQ(read(*tray.themeLibraryMenu()), shown(core.library));
    EXPECT_EQ(tray.themeMenuItem("ember")->text().toStdString(), "Ember");
    EXPECT_EQ(tray.themeMenuItem("none"), nullptr);

    // In the order the menus show them, the library's inside the status menu.
    std::vector<TrayAction> expected;
    const auto collect = [&](const std::vector<TrayMenuItem>& items, const auto& self) -> void {
        for (const TrayMenuItem& entry : items) {
            if (entry.themeLibrary) {
                self(core.library, self);
            } else if (!entry.submenu.empty()) {
                self(entry.submenu, self);
            } else if (entry.action.command != TrayCommand::none) {
                expected.push_back(entry.action);
            }
        }
    };
    collect(core.state.statusMenu, collect);
    chooseEvery(*tray.statusMenu());
    EXPECT_EQ(core.actions, expected);

    // A library item's mark stays as it was built; it changes only with the core's next values.
    EXPECT_EQ(read(*tray.themeLibraryMenu()), shown(core.library));
    core.library[1].checked = true;
    tray.rebuildThemeLibraryMenu();
    EXPECT_TRUE(tray.themeMenuItem("ember")->isChecked());
}

TEST_F(TrayFrontendTest, ARefreshRetitlesAndMarksTheTogglesInPlace) {
    tray.makeStatusIcon();
    tray.buildStatusMenu();
    const QList<QAction*> before = tray.statusMenu()->actions();
    core.state.statusMenu[3].checked = true;
    core.state.statusMenu[3].title = "Stumm";
    core.state.statusMenu[4].checked = false;
    core.state.paused = false;
    tray.refreshStatusMenu();
    EXPECT_EQ(tray.statusMenu()->actions(), before);
    EXPECT_EQ(read(*tray.statusMenu(), tray.themeLibraryMenu()), shown(core.state.statusMenu));
}

TEST_F(TrayFrontendTest, TheMainMenuHoldsTheCoresItemsAndLendsItsKeysToAWindow) {
    core.state.mainMenu = {submenu("", {item("Quit", {TrayCommand::quit}, "Ctrl+Q")}),
                           submenu("Edit", {item("Copy", {}, "Ctrl+C")}),
                           submenu("Window", {item("Close", {TrayCommand::closeWindow}, "Ctrl+W")})};
    tray.installMainMenu();
    ASSERT_NE(tray.mainMenu(), nullptr);
    EXPECT_EQ(read(*tray.mainMenu()), shown(core.state.mainMenu));
    QWidget window;
    tray.attachMainMenuKeys(window);
    std::vector<std::string> keys;
    for (const QAction* action : window.actions()) {
        keys.push_back(action->shortcut().toString().toStdString());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Ctrl+Q", "Ctrl+W"}));
    chooseEvery(*tray.mainMenu());
    EXPECT_EQ(core.actions, (std::vector<TrayAction>{{TrayCommand::quit}, {TrayCommand::closeWindow}}));
}

TEST_F(TrayFrontendTest, TheStatusMenusOpeningAndCloseReachTheCore) {
    tray.makeStatusIcon();
    tray.buildStatusMenu();
    Q_EMIT tray.statusMenu()->aboutToShow();
    EXPECT_EQ(core.opens, 1);
    ASSERT_NE(tray.statusMenuOpenTimeout(), nullptr);
    EXPECT_TRUE(tray.statusMenuOpenTimeout()->isActive());
    Q_EMIT tray.statusMenu()->aboutToHide();
    EXPECT_EQ(core.closes, 1);
    EXPECT_FALSE(tray.statusMenuOpenTimeout()->isActive());
    EXPECT_EQ(core.unseenCloses, 0);
}

} // namespace
