#include "engine/AppDelegate.h"

#include "engine/StatusBarGlyph.h"
#include "platform/DesktopPicturesSway.h"
#include "platform/QtText.h"
#include "platform/ServiceWorker.h"
#include "platform/StatusNotifierItem.h"
#include "shared/kit/AppLogger.h"
#include "shared/kit/AppUpdater.h"
#include "shared/kit/Orvanta.h"
#include "shared/kit/SharedOrvantaConfig.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"
#include "shared/themes/CatalogAndUpdateManager.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

// The status item, its menu and the menu's simple actions.

namespace {

void keepInsideItsScreen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr || !window.isVisible()) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    if (area.contains(frame) || frame.width() > area.width() || frame.height() > area.height()) {
        return;
    }
    const int x = std::clamp(frame.x(), area.left(), area.right() - frame.width() + 1);
    const int y = std::clamp(frame.y(), area.top(), area.bottom() - frame.height() + 1);
    window.move(window.pos() + QPoint(x - frame.x(), y - frame.y()));
}

// The menu's open mark is cleared after this long even when no close was reported.
constexpr int statusMenuOpenTimeoutMs = 30000;

app_locale::MenuStrings activeMenuStrings() {
    return AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage()).menu;
}

} // namespace

void AppDelegate::buildStatusMenu() {
    if (!statusItem) {
        return;
    }
    const auto strings = activeMenuStrings();
    QPointer<AppDelegate> self(this);
    if (!statusMenu) {
        statusMenu = std::make_unique<QMenu>();
        QObject::connect(statusMenu.get(), &QMenu::aboutToShow, this, [self] {
            if (self) {
                self->statusMenuWillOpen();
            }
        });
        // A menu placed by its size before its texts were laid out in the language's font may end a few
        // pixels past the screen's edge once shown: it is moved back inside.
        QMenu* menu = statusMenu.get();
        QObject::connect(menu, &QMenu::aboutToShow, menu,
                         [menu] { QTimer::singleShot(0, menu, [menu] { keepInsideItsScreen(*menu); }); });
        QObject::connect(statusMenu.get(), &QMenu::aboutToHide, this, [self] {
            if (self) {
                self->statusMenuDidClose();
            }
        });
        // A click on the item opens the menu, as the other button does.
        QObject::connect(statusItem.get(), &QSystemTrayIcon::activated, this,
                         [self](QSystemTrayIcon::ActivationReason reason) {
                             if (self && self->statusMenu && reason == QSystemTrayIcon::Trigger) {
                                 self->statusMenu->popup(QCursor::pos());
                             }
                         });
    }
    statusMenu->clear();
    const auto add = [&](std::string_view title, const char* key, void (AppDelegate::*action)()) {
        QAction* item = statusMenu->addAction(platform::qtString(title));
        if (key) {
            item->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + QString::fromLatin1(key)));
        }
        if (action) {
            QObject::connect(item, &QAction::triggered, this, [self, action] {
                if (self) {
                    (self.data()->*action)();
                }
            });
        }
        return item;
    };

    add(strings.openStudio, ",", &AppDelegate::openStudioWindow);
    themeLibraryMenu = std::make_unique<QMenu>();
    rebuildThemeLibraryMenu();
    themeLibraryParentItem = statusMenu->addMenu(themeLibraryMenu.get());
    themeLibraryParentItem->setText(platform::qtString(strings.switchTheme));
    add(strings.startSaverNow, "s", &AppDelegate::triggerScreenSaverNow);
    statusMenu->addSeparator();
    soundToggleMenuItem = add(strings.muteSound, "m", &AppDelegate::toggleSound);
    soundToggleMenuItem->setCheckable(true);
    pauseToggleMenuItem = add(strings.pause, "p", &AppDelegate::togglePause);
    pauseToggleMenuItem->setCheckable(true);
    launchAtLoginMenuItem = add(strings.launchAtLogin, nullptr, &AppDelegate::toggleLaunchAtLoginMenuAction);
    launchAtLoginMenuItem->setCheckable(true);
    add(strings.checkUpdates, nullptr, &AppDelegate::checkUpdatesMenuAction);
    statusMenu->addSeparator();
    add(strings.quitApp, "q", &AppDelegate::quitAppAction);

    if (statusItem->contextMenu() != statusMenu.get()) {
        statusItem->setContextMenu(statusMenu.get());
    }
    if (statusNotifierItem) {
        statusNotifierItem->setMenu(statusMenu.get());
    }
    refreshStatusMenuState();
}

void AppDelegate::addStatusNotifierItem() {
    statusNotifierItem = std::make_unique<platform::StatusNotifierItem>(QStringLiteral("nimbrel"));
    statusIconLook.reset();
    statusNotifierItem->setToolTip(statusItem->toolTip());
    QPointer<AppDelegate> self(this);
    // A click where the host shows no menu of its own opens the status menu there.
    QObject::connect(statusNotifierItem.get(), &platform::StatusNotifierItem::activated, this,
                     [self](QPoint at) {
                         if (self && self->statusMenu) {
                             self->statusMenu->popup(at);
                         }
                     });
    // One icon per panel: Qt's own tray icon steps back while the host shows this one.
    QObject::connect(statusNotifierItem.get(), &platform::StatusNotifierItem::registeredChanged, this,
                     [self](bool registered) {
                         if (self && self->statusItem) {
                             self->statusItem->setVisible(!registered);
                         }
                         // A bar that (re)starts may come with new colours (sway's reload).
                         if (self && registered) {
                             self->readStatusBarColours();
                         }
                     });
    readStatusBarColours();
}

void AppDelegate::readStatusBarColours() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    if (desktop == nullptr || std::string_view(desktop).find("sway") == std::string_view::npos) {
        return;
    }
    QPointer<AppDelegate> self(this);
    platform::ServiceWorker::of(platform::DesktopService::desktop)
        .call<std::optional<platform::SwayBarColours>>(
            this, [] { return platform::readSwayBarColours(); },
            [self](std::optional<platform::SwayBarColours> colours) {
                if (!self || !colours) {
                    return;
                }
                const QColor ink =
                    inkOnBar(QColor::fromRgb(colours->background), QColor::fromRgb(colours->statusline));
                if (self->statusBarInk != ink) {
                    self->statusBarInk = ink;
                    self->refreshStatusMenuState();
                }
            });
}

void AppDelegate::refreshStatusMenuState() {
    if (statusItem) {
        // The icon follows the panel's colour and the paused look. It is painted again only when that
        // changes: the menu's state is refreshed with every change of sound, theme or pause.
        const QColor ink = panelForegroundColor(statusBarInk);
        const StatusIconLook look{ink.rgba(), manualPaused};
        if (look != statusIconLook) {
            statusIconLook = look;
            statusItem->setIcon(makeStatusBarIcon(ink, manualPaused));
            statusBarTemplateIcon = statusItem->icon();
            if (statusNotifierItem) {
                statusNotifierItem->setIcon(statusItem->icon());
            }
        }
    }
    const auto strings = activeMenuStrings();
    if (soundToggleMenuItem) {
        soundToggleMenuItem->setText(platform::qtString(strings.muteSound));
        soundToggleMenuItem->setChecked(!soundEnabled);
    }
    if (pauseToggleMenuItem) {
        pauseToggleMenuItem->setText(platform::qtString(strings.pause));
        pauseToggleMenuItem->setChecked(manualPaused);
    }
    if (launchAtLoginMenuItem) {
        launchAtLoginMenuItem->setChecked(isLaunchAtLoginEnabled());
    }
}

void AppDelegate::statusMenuWillOpen() {
    if (!statusItem || !statusMenu) {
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
    // Should no close ever be reported, the mark must not keep desktop input off.
    if (!statusMenuOpenTimeout) {
        statusMenuOpenTimeout = std::make_unique<QTimer>();
        statusMenuOpenTimeout->setSingleShot(true);
        QPointer<AppDelegate> self(this);
        QObject::connect(statusMenuOpenTimeout.get(), &QTimer::timeout, this, [self] {
            if (self && self->isStatusMenuOpen && !(self->statusMenu && self->statusMenu->isVisible())) {
                self->statusMenuDidClose();
            }
        });
    }
    statusMenuOpenTimeout->start(statusMenuOpenTimeoutMs);
}

void AppDelegate::statusMenuDidClose() {
    isStatusMenuOpen = false;
    if (statusMenuOpenTimeout) {
        statusMenuOpenTimeout->stop();
    }
    syncGlobalClickMonitor();
    updateDesktopCursorTimer();
}

void AppDelegate::togglePause() {
    manualPaused = !manualPaused;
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
    if (!asked || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return;
    }
    const auto strings = AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage()).system;
    const std::string text = outcome == UpdateCheckOutcome::failed
                                 ? std::string(strings.updateCheckFailed)
                                 : strings.updateVerifiedUpToDate(manager.appShortVersion());
    if (updateAnswerAlert) {
        updateAnswerAlert->setText(platform::qtString(text));
        updateAnswerAlert->raise();
        updateAnswerAlert->activateWindow();
        return;
    }
    auto* alert = new QMessageBox(outcome == UpdateCheckOutcome::failed ? QMessageBox::Warning
                                                                        : QMessageBox::Information,
                                  QStringLiteral("Nimbrel"), platform::qtString(text));
    alert->addButton(platform::qtString(strings.orvantaOkButton), QMessageBox::AcceptRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    attachMainMenuKeys(*alert);
    updateAnswerAlert = alert;
    alert->open();
}

void AppDelegate::offerUpdateDownload() {
    const std::optional<AppUpdateManifest> update = CatalogAndUpdateManager::shared().availableUpdate();
    if (!update || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return;
    }
    // Only a web page is opened; the status line tells of the update in any case.
    const QUrl page(QString::fromStdString(update->downloadURL), QUrl::StrictMode);
    if (!page.isValid() ||
        (page.scheme() != QLatin1String("https") && page.scheme() != QLatin1String("http")) ||
        page.host().isEmpty()) {
        return;
    }
    if (updateOfferAlert) {
        updateOfferAlert->raise();
        updateOfferAlert->activateWindow();
        return;
    }
    const auto strings = AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage()).system;
    auto* alert = new QMessageBox(QMessageBox::Information, QStringLiteral("Nimbrel"),
                                  platform::qtString(strings.updateAvailableFound(update->latestVersion)));
    // Where the button leads, before it is pressed: the host as the address names it (IDN in its ASCII form).
    alert->setInformativeText(
        platform::qtString(strings.updateDownloadHost(page.host(QUrl::FullyEncoded).toStdString())));
    attachMainMenuKeys(*alert);
    QPushButton* download =
        alert->addButton(platform::qtString(strings.updateDownloadButton), QMessageBox::AcceptRole);
    alert->addButton(platform::qtString(strings.orvantaMoveLaterButton), QMessageBox::RejectRole);
    alert->setDefaultButton(download);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(alert, &QMessageBox::buttonClicked, alert, [download, page](QAbstractButton* button) {
        if (button == download) {
            QDesktopServices::openUrl(page);
        }
    });
    updateOfferAlert = alert;
    alert->open();
}
