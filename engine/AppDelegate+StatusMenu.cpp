#include "engine/AppDelegate.h"

#include "engine/TrayView.h"
#include "shared/kit/AppLogger.h"
#include "shared/kit/AppUpdater.h"
#include "shared/kit/Orvanta.h"
#include "shared/kit/SharedOrvantaConfig.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"
#include "shared/themes/CatalogAndUpdateManager.h"

#include <QDesktopServices>
#include <QUrl>

#include <malloc.h>

#include <string_view>
#include <utility>

// What the status item's menu and the main menu show, and the menus' simple actions.

namespace {

app_locale::MenuStrings activeMenuStrings() {
    return AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage()).menu;
}

TrayMenuItem menuItem(std::string_view title, TrayCommand command, std::string shortcut = {},
                      std::optional<bool> checked = std::nullopt) {
    TrayMenuItem item;
    item.title = std::string(title);
    item.action.command = command;
    item.shortcut = std::move(shortcut);
    item.checked = checked;
    return item;
}

} // namespace

TrayMenuState AppDelegate::trayMenuState() const {
    const auto strings = activeMenuStrings();
    TrayMenuState state;
    TrayMenuItem library;
    library.title = std::string(strings.switchTheme);
    library.themeLibrary = true;
    state.statusMenu = {
        menuItem(strings.openStudio, TrayCommand::openStudio, "Ctrl+,"),
        library,
        menuItem(strings.startSaverNow, TrayCommand::startSaver, "Ctrl+S"),
        TrayMenuItem::separator(),
        menuItem(strings.muteSound, TrayCommand::toggleSound, "Ctrl+M", !soundEnabled),
        menuItem(strings.pause, TrayCommand::togglePause, "Ctrl+P", power.manualPaused()),
        menuItem(strings.launchAtLogin, TrayCommand::toggleLaunchAtLogin, {}, isLaunchAtLoginEnabled()),
        menuItem(strings.checkUpdates, TrayCommand::checkForUpdates),
        TrayMenuItem::separator(),
        menuItem(strings.quitApp, TrayCommand::quit, "Ctrl+Q")};

    // Quit, the editing commands and Close Window, with their keys: the action set that the engine's
    // own windows and dialogs share. The editing items go to the focused widget, as the standard keys
    // do.
    TrayMenuItem application;
    application.submenu = {menuItem(strings.quitApp, TrayCommand::quit, "Ctrl+Q")};
    TrayMenuItem edit;
    edit.title = "Edit";
    edit.submenu = {menuItem(strings.editUndo, TrayCommand::none, "Ctrl+Z"),
                    menuItem(strings.editRedo, TrayCommand::none, "Ctrl+Shift+Z"),
                    TrayMenuItem::separator(),
                    menuItem(strings.editCut, TrayCommand::none, "Ctrl+X"),
                    menuItem(strings.editCopy, TrayCommand::none, "Ctrl+C"),
                    menuItem(strings.editPaste, TrayCommand::none, "Ctrl+V"),
                    menuItem(strings.editSelectAll, TrayCommand::none, "Ctrl+A")};
    TrayMenuItem window;
    window.title = "Window";
    window.submenu = {menuItem(strings.windowClose, TrayCommand::closeWindow, "Ctrl+W")};
    state.mainMenu = {application, edit, window};
    state.paused = power.manualPaused();
    return state;
}

void AppDelegate::buildStatusMenu() {
    if (trayView) {
        trayView->buildStatusMenu();
    }
}

void AppDelegate::installMainMenu() {
    if (trayView) {
        trayView->installMainMenu();
    }
}

void AppDelegate::refreshStatusMenuState() {
    if (trayView) {
        trayView->refreshStatusMenu();
    }
}

void AppDelegate::statusMenuWillOpen() {
    if (!trayView) {
        return;
    }
    refreshLaunchAtLoginState();
    if (AppLocalization::shared().reloadFromDisk()) {
        Orvanta::updateStrings(
            localizedOrvantaStrings("Nimbrel", AppLocalization::shared().activeLanguage()));
        CatalogAndUpdateManager::shared().refreshStatusText();
        reloadThemes();
        rebuildMusicPlaylist();
        installMainMenu();
        buildStatusMenu();
    }
    isStatusMenuOpen = true;
    removeGlobalClickMonitor();
    updateDesktopCursorTimer();
}

void AppDelegate::statusMenuDidClose() {
    isStatusMenuOpen = false;
    syncGlobalClickMonitor();
    updateDesktopCursorTimer();
}

void AppDelegate::statusMenuCloseUnseen() {
    if (isStatusMenuOpen) {
        statusMenuDidClose();
    }
}

void AppDelegate::togglePause() {
    power.setManualPaused(!power.manualPaused());
    applyPauseState();
    updateDisplaySleepAssertion();
    refreshStatusMenuState();
    syncAudioEngine();
    ::malloc_trim(0);
}

void AppDelegate::toggleSound() {
    toggleMasterSound();
}

void AppDelegate::openThemesFolderInFinder() {
    const auto folder = ThemeCartridge::userThemesFolder();
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

void AppDelegate::checkUpdatesMenuAction() {
    showsNextUpdateAnswer = true;
    AppUpdater::shared().checkForUpdates();
}

void AppDelegate::takeUpdateCheckAnswer() {
    const CatalogAndUpdateManager& manager = CatalogAndUpdateManager::shared();
    const UpdateCheckOutcome outcome = manager.lastCheckOutcome();
    if (outcome == UpdateCheckOutcome::failed) {
        AppLogger::warning("Update check failed: " + manager.lastCheckFailure());
    }
    const bool asked = std::exchange(showsNextUpdateAnswer, false);
    if (outcome == UpdateCheckOutcome::updateAvailable) {
        offerUpdateDownload();
        return;
    }
    if (!asked || !trayView) {
        return;
    }
    const auto strings = AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage()).system;
    const bool failed = outcome == UpdateCheckOutcome::failed;
    trayView->showUpdateCheckAnswer({failed ? std::string(strings.updateCheckFailed)
                                            : strings.updateVerifiedUpToDate(manager.appShortVersion()),
                                     failed, std::string(strings.orvantaOkButton)});
}

void AppDelegate::offerUpdateDownload() {
    const std::optional<AppUpdateManifest> update = CatalogAndUpdateManager::shared().availableUpdate();
    if (!update || !trayView) {
        return;
    }
    // Only a web page is opened; the status line tells of the update in any case.
    const QUrl page(QString::fromStdString(update->downloadURL), QUrl::StrictMode);
    if (!page.isValid() ||
        (page.scheme() != QLatin1String("https") && page.scheme() != QLatin1String("http")) ||
        page.host().isEmpty()) {
        return;
    }
    const auto strings = AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage()).system;
    // Where the button leads, before it is pressed: the host as the address names it (IDN in its ASCII
    // form).
    trayView->offerUpdateDownload({strings.updateAvailableFound(update->latestVersion),
                                   strings.updateDownloadHost(page.host(QUrl::FullyEncoded).toStdString()),
                                   std::string(strings.updateDownloadButton),
                                   std::string(strings.orvantaMoveLaterButton), page});
}
