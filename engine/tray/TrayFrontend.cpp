#include "engine/tray/TrayFrontend.h"

#include "engine/tray/StatusBarGlyph.h"
#include "platform/DesktopPicturesSway.h"
#include "platform/QtText.h"
#include "platform/ServiceWorker.h"
#include "platform/StatusNotifierItem.h"
#include "shared/kit/AppLogger.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <string_view>

// The status item, its menus and the main menu; the alerts and panels are in TrayFrontend+Alerts.cpp.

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

} // namespace

TrayFrontend::TrayFrontend(TrayCore& core, QObject* parent) : QObject(parent), core_(core) {}

TrayFrontend::~TrayFrontend() = default;

bool TrayFrontend::hasWidgets() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

TrayFrontend* TrayFrontend::of(TrayView* view) {
    return dynamic_cast<TrayFrontend*>(view);
}

QAction* TrayFrontend::themeMenuItem(const std::string& themeId) const {
    const auto found = themeMenuItems_.find(themeId);
    return found == themeMenuItems_.end() ? nullptr : found->second.data();
}

QAction* TrayFrontend::addItem(QMenu& menu, const TrayMenuItem& item, bool library) {
    if (item.isSeparator()) {
        return menu.addSeparator();
    }
    if (item.themeLibrary) {
        themeLibraryMenu_ = std::make_unique<QMenu>();
        rebuildThemeLibraryMenu();
        themeLibraryParentItem_ = menu.addMenu(themeLibraryMenu_.get());
        themeLibraryParentItem_->setText(platform::qtString(item.title));
        return themeLibraryParentItem_;
    }
    if (!item.submenu.empty()) {
        // A child of the menu: it goes with the menu's items when they are made again.
        auto* submenu = new QMenu(&menu);
        addItems(*submenu, item.submenu, library);
        QAction* parent = menu.addMenu(submenu);
        parent->setText(platform::qtString(item.title));
        return parent;
    }
    QAction* action = menu.addAction(platform::qtString(item.title));
    if (!item.shortcut.empty()) {
        action->setShortcut(QKeySequence(QString::fromStdString(item.shortcut)));
    }
    if (item.checked) {
        action->setCheckable(true);
        action->setChecked(*item.checked);
    }
    if (item.action.command != TrayCommand::none) {
        QPointer<TrayFrontend> self(this);
        QPointer<QAction> sender(action);
        const std::optional<bool> mark = library ? item.checked : std::nullopt;
        QObject::connect(action, &QAction::triggered, this, [self, sender, mark, chosen = item.action] {
            if (!self) {
                return;
            }
            // A library mark stays as built until the next rebuild: the toggle Qt makes on a click is
            // taken back.
            if (mark && sender) {
                sender->setChecked(*mark);
            }
            self->core_.performTrayAction(chosen);
        });
    }
    return action;
}

void TrayFrontend::addItems(QMenu& menu, const std::vector<TrayMenuItem>& items, bool library) {
    for (const TrayMenuItem& item : items) {
        addItem(menu, item, library);
    }
}

void TrayFrontend::installMainMenu() {
    if (!hasWidgets()) {
        return;
    }
    auto menu = std::make_unique<QMenu>();
    for (const TrayMenuItem& top : core_.trayMenuState().mainMenu) {
        QMenu* submenu = menu->addMenu(platform::qtString(top.title));
        addItems(*submenu, top.submenu, false);
    }
    mainMenu_ = std::move(menu);
}

void TrayFrontend::attachMainMenuKeys(QWidget& window) const {
    if (!mainMenu_) {
        return;
    }
    // The items of the application menu (first) and the Window menu (third); the edit keys are the
    // text fields' own.
    const QList<QAction*> tops = mainMenu_->actions();
    for (qsizetype index : {0, 2}) {
        if (index < tops.size() && tops[index]->menu() != nullptr) {
            window.addActions(tops[index]->menu()->actions());
        }
    }
}

void TrayFrontend::makeStatusIcon() {
    if (!hasWidgets() || statusItem_) {
        return;
    }
    statusItem_ = std::make_unique<QSystemTrayIcon>();
    statusIconLook_.reset();
    statusItem_->setToolTip(QStringLiteral("Nimbrel — Interactive Wallpaper Studio"));
}

void TrayFrontend::addStatusItem() {
    if (hasWidgets() && !statusItem_) {
        makeStatusIcon();
        addStatusNotifierItem();
    }
    buildStatusMenu();
    if (statusItem_ && !QSystemTrayIcon::isSystemTrayAvailable()) {
        // No tray host yet: the engine runs on, the item docks once one starts, and the installed
        // launcher reaches the engine with "--open-studio" meanwhile.
        AppLogger::info("No system tray; the studio opens from the Nimbrel Studio launcher");
    }
    if (statusItem_) {
        // Shown with or without a host: Qt docks the icon in each tray that takes over later.
        statusItem_->show();
    }
}

void TrayFrontend::buildStatusMenu() {
    if (!statusItem_) {
        return;
    }
    QPointer<TrayFrontend> self(this);
    if (!statusMenu_) {
        statusMenu_ = std::make_unique<QMenu>();
        QObject::connect(statusMenu_.get(), &QMenu::aboutToShow, this, [self] {
            if (self) {
                self->statusMenuAboutToShow();
            }
        });
        // A menu placed by its size before its texts were laid out in the language's font may end a few
        // pixels past the screen's edge once shown: it is moved back inside.
        QMenu* menu = statusMenu_.get();
        QObject::connect(menu, &QMenu::aboutToShow, menu,
                         [menu] { QTimer::singleShot(0, menu, [menu] { keepInsideItsScreen(*menu); }); });
        QObject::connect(statusMenu_.get(), &QMenu::aboutToHide, this, [self] {
            if (self) {
                self->statusMenuAboutToHide();
            }
        });
        // A click on the item opens the menu, as the other button does.
        QObject::connect(statusItem_.get(), &QSystemTrayIcon::activated, this,
                         [self](QSystemTrayIcon::ActivationReason reason) {
                             if (self && self->statusMenu_ && reason == QSystemTrayIcon::Trigger) {
                                 self->statusMenu_->popup(QCursor::pos());
                             }
                         });
    }
    statusMenu_->clear();
    toggleItems_.clear();
    for (const TrayMenuItem& item : core_.trayMenuState().statusMenu) {
        QAction* action = addItem(*statusMenu_, item, false);
        if (item.checked) {
            toggleItems_[item.action.command] = action;
        }
    }

    if (statusItem_->contextMenu() != statusMenu_.get()) {
        statusItem_->setContextMenu(statusMenu_.get());
    }
    if (statusNotifierItem_) {
        statusNotifierItem_->setMenu(statusMenu_.get());
    }
    refreshStatusMenu();
}

void TrayFrontend::addStatusNotifierItem() {
    statusNotifierItem_ = std::make_unique<platform::StatusNotifierItem>(QStringLiteral("nimbrel"));
    statusIconLook_.reset();
    statusNotifierItem_->setToolTip(statusItem_->toolTip());
    QPointer<TrayFrontend> self(this);
    // A click where the host shows no menu of its own opens the status menu there.
    QObject::connect(statusNotifierItem_.get(), &platform::StatusNotifierItem::activated, this,
                     [self](QPoint at) {
                         if (self && self->statusMenu_) {
                             self->statusMenu_->popup(at);
                         }
                     });
    // One icon per panel: Qt's own tray icon steps back while the host shows this one.
    QObject::connect(statusNotifierItem_.get(), &platform::StatusNotifierItem::registeredChanged, this,
                     [self](bool registered) {
                         if (self && self->statusItem_) {
                             self->statusItem_->setVisible(!registered);
                         }
                         // A bar that (re)starts may come with new colours (sway's reload).
                         if (self && registered) {
                             self->readStatusBarColours();
                         }
                     });
    readStatusBarColours();
}

void TrayFrontend::readStatusBarColours() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    if (desktop == nullptr || std::string_view(desktop).find("sway") == std::string_view::npos) {
        return;
    }
    QPointer<TrayFrontend> self(this);
    platform::ServiceWorker::of(platform::DesktopService::desktop)
        .call<std::optional<platform::SwayBarColours>>(
            this, [] { return platform::readSwayBarColours(); },
            [self](std::optional<platform::SwayBarColours> colours) {
                if (!self || !colours) {
                    return;
                }
                const QColor ink =
                    inkOnBar(QColor::fromRgb(colours->background), QColor::fromRgb(colours->statusline));
                if (self->statusBarInk_ != ink) {
                    self->statusBarInk_ = ink;
                    self->refreshStatusMenu();
                }
            });
}

void TrayFrontend::refreshStatusMenu() {
    if (!statusItem_ && toggleItems_.empty()) {
        return;
    }
    const TrayMenuState state = core_.trayMenuState();
    if (statusItem_) {
        // The icon follows the panel's colour and the paused look. It is painted again only when that
        // changes: the menu's state is refreshed with every change of sound, theme or pause.
        const QColor ink = panelForegroundColor(statusBarInk_);
        const StatusIconLook look{ink.rgba(), state.paused};
        if (look != statusIconLook_) {
            statusIconLook_ = look;
            statusItem_->setIcon(makeStatusBarIcon(ink, state.paused));
            statusBarTemplateIcon_ = statusItem_->icon();
            if (statusNotifierItem_) {
                statusNotifierItem_->setIcon(statusItem_->icon());
            }
        }
    }
    for (const TrayMenuItem& item : state.statusMenu) {
        const auto toggle = toggleItems_.find(item.action.command);
        if (item.checked && toggle != toggleItems_.end() && toggle->second) {
            toggle->second->setText(platform::qtString(item.title));
            toggle->second->setChecked(*item.checked);
        }
    }
}

void TrayFrontend::statusMenuAboutToShow() {
    if (!statusItem_ || !statusMenu_) {
        return;
    }
    core_.statusMenuWillOpen();
    // Should no close ever be reported, the mark must not keep desktop input off.
    if (!statusMenuOpenTimeout_) {
        statusMenuOpenTimeout_ = std::make_unique<QTimer>();
        statusMenuOpenTimeout_->setSingleShot(true);
        QPointer<TrayFrontend> self(this);
        QObject::connect(statusMenuOpenTimeout_.get(), &QTimer::timeout, this, [self] {
            if (self && !(self->statusMenu_ && self->statusMenu_->isVisible())) {
                self->core_.statusMenuCloseUnseen();
            }
        });
    }
    statusMenuOpenTimeout_->start(statusMenuOpenTimeoutMs);
}

void TrayFrontend::statusMenuAboutToHide() {
    if (statusMenuOpenTimeout_) {
        statusMenuOpenTimeout_->stop();
    }
    core_.statusMenuDidClose();
}

void TrayFrontend::stopTimers() {
    statusMenuOpenTimeout_.reset();
}

void TrayFrontend::makeThemeLibraryMenu() {
    themeLibraryMenu_ = std::make_unique<QMenu>();
    rebuildThemeLibraryMenu();
}

void TrayFrontend::rebuildThemeLibraryMenu() {
    if (!themeLibraryMenu_) {
        return;
    }
    // Submenus of the former build are children of the library and go with its items.
    for (QMenu* submenu : themeLibraryMenu_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        submenu->deleteLater();
    }
    themeLibraryMenu_->clear();
    themeMenuItems_.clear();
    for (const TrayMenuItem& item : core_.themeLibraryItems()) {
        QAction* action = addItem(*themeLibraryMenu_, item, true);
        if (item.action.command == TrayCommand::selectTheme) {
            themeMenuItems_[item.action.key] = action;
        }
    }
}
