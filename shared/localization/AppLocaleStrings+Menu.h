#pragma once

#include "shared/localization/AppLanguage.h"
#include "shared/localization/LocaleTypes.h"

namespace app_locale {

// The engine's status menu, its theme and display submenus, and the main menus of both applications.
struct MenuStrings {
    LocaleText quitApp;
    LocaleText editUndo;
    LocaleText editRedo;
    LocaleText editCut;
    LocaleText editCopy;
    LocaleText editPaste;
    LocaleText editSelectAll;
    LocaleText windowClose;
    LocaleText windowMinimize;
    LocaleText windowZoom;
    LocaleText openStudio;
    LocaleText switchTheme;
    LocaleText focusStart25;
    LocaleText focusStart50;
    LocaleText focusStop;
    LocaleText focusIdleTitle;
    // Remaining whole minutes and seconds, each at least two digits: "Focus Timer Active (24:05)".
    std::string (*focusRunningTitle)(std::int64_t minutes, std::int64_t seconds);
    LocaleText startSaverNow;
    LocaleText muteSound;
    LocaleText pause;
    LocaleText launchAtLogin;
    LocaleText checkUpdates;
    LocaleText panoramaFallbackTitle;
    LocaleText primaryFallbackTitle;
    std::string (*panoramaSyncedOption)(std::string_view label);
    std::string (*primarySyncedOption)(std::string_view label);
    LocaleText pickCustomPhoto;
    LocaleText photoPondToggle;
    LocaleText flipThisDisplay;
    LocaleText flipSingleDisplay;
    std::string (*thisDisplayOnlyPrefix)(std::string_view title);
    std::string (*displayBackdropHeader)(bool isMain, std::string_view name);
    LocaleText importThemePack;
    LocaleText openThemesFolder;
    // The display's position in the screen list, counted from 1.
    std::string (*displayFallbackName)(std::int64_t number);
};

MenuStrings makeMenuStrings(AppLanguage language);
void visitTexts(const MenuStrings& strings, const LocaleTextVisitor& visit);
void visitLists(const MenuStrings& strings, const LocaleListVisitor& visit);

} // namespace app_locale
