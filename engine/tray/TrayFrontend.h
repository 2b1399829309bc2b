#pragma once

#include "engine/TrayCore.h"
#include "engine/TrayView.h"
#include "engine/tray/FilePanel.h"

#include <QAction>
#include <QColor>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QRgb>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class StatusNotifierItem;
}

// The engine's tray: the status item (Qt's tray icon and its StatusNotifierItem twin), its menu with
// the theme library, the main menu whose keys the engine's own windows share, the alerts and the open
// panels. It is the engine's one user of widgets; what its menus show and what their items do come
// from the core through TrayCore. Main thread.
class TrayFrontend : public QObject, public TrayView {
    Q_OBJECT

public:
    // `core` outlives the frontend. Creates no window.
    explicit TrayFrontend(TrayCore& core, QObject* parent = nullptr);
    ~TrayFrontend() override;

    // The frontend behind the core's view; null when the view is none or another.
    static TrayFrontend* of(TrayView* view);

    // --- TrayView ---------------------------------------------------------------------------------
    void installMainMenu() override;
    void addStatusItem() override;
    void buildStatusMenu() override;
    void refreshStatusMenu() override;
    void rebuildThemeLibraryMenu() override;
    void presentFilePanel(const FilePanelRequest& request, FilePanelChosen chosen) override;
    void presentCartridgeAlert(const std::string& message, const std::string& informative,
                               const std::string& details) override;
    bool showsCartridgeAlert() const override;
    void showUpdateCheckAnswer(const UpdateCheckAnswer& answer) override;
    void offerUpdateDownload(const UpdateOffer& offer) override;
    void stopTimers() override;

    // Qt's tray icon with its tool tip, neither shown nor twinned; once (a widgets application only).
    void makeStatusIcon();
    // The theme library submenu, made and filled, without a status menu around it.
    void makeThemeLibraryMenu();
    // Gives the engine's own panel or alert the main menu's keys (Ctrl+Q, Ctrl+W) while it is open.
    void attachMainMenuKeys(QWidget& window) const;

    // What shows now; null where nothing is.
    QSystemTrayIcon* statusItem() const { return statusItem_.get(); }
    platform::StatusNotifierItem* statusNotifierItem() const { return statusNotifierItem_.get(); }
    QMenu* statusMenu() const { return statusMenu_.get(); }
    QMenu* mainMenu() const { return mainMenu_.get(); }
    QMenu* themeLibraryMenu() const { return themeLibraryMenu_.get(); }
    // The library's item of a theme.
    QAction* themeMenuItem(const std::string& themeId) const;
    QMessageBox* updateOfferAlert() const { return updateOfferAlert_; }
    QMessageBox* updateAnswerAlert() const { return updateAnswerAlert_; }
    QMessageBox* cartridgeAlert() const { return cartridgeAlert_; }
    // Ends the status menu's open mark when no close of the menu was seen in time.
    QTimer* statusMenuOpenTimeout() const { return statusMenuOpenTimeout_.get(); }

    // Stand-ins for the tests: the theme-pack alert (title, message) and the open panels.
    void setCartridgeAlertPresenter(std::function<void(const std::string&, const std::string&)> presenter) {
        cartridgeAlertPresenter_ = std::move(presenter);
    }
    void setFilePanelPresenter(FilePanelPresenter presenter) { filePanelPresenter_ = std::move(presenter); }

private:
    // What the status icon was last drawn for: the panel's colour and the paused look.
    struct StatusIconLook {
        QRgb ink = 0;
        bool dimmed = false;
        bool operator==(const StatusIconLook&) const = default;
    };

    // The frontend shows things only in a widgets application; a bare core or GUI application (tools,
    // tests) has none.
    static bool hasWidgets();
    void addStatusNotifierItem();
    // On sway, reads the bar's colours on the desktop worker and redraws the status icon in them.
    void readStatusBarColours();
    void statusMenuAboutToShow();
    void statusMenuAboutToHide();
    // Adds the items to `menu`; the theme library's item takes themeLibraryMenu_.
    void addItems(QMenu& menu, const std::vector<TrayMenuItem>& items, bool themeMenuItems);
    QAction* addItem(QMenu& menu, const TrayMenuItem& item, bool themeMenuItems);

    TrayCore& core_;

    std::unique_ptr<QSystemTrayIcon> statusItem_;
    // The same item for StatusNotifierItem hosts that start after the engine.
    std::unique_ptr<platform::StatusNotifierItem> statusNotifierItem_;
    // The status item's one menu, its contents rebuilt in place; the main menu.
    std::unique_ptr<QMenu> statusMenu_;
    std::unique_ptr<QMenu> mainMenu_;
    std::unique_ptr<QMenu> themeLibraryMenu_;
    QPointer<QAction> themeLibraryParentItem_;
    std::map<std::string, QPointer<QAction>> themeMenuItems_;
    // The status menu's toggles by their command, whose marks follow the core's state.
    std::map<TrayCommand, QPointer<QAction>> toggleItems_;
    std::optional<QIcon> statusBarTemplateIcon_;   // made on first use
    std::optional<StatusIconLook> statusIconLook_; // none: the items have no icon of ours yet
    // The icon's colour on the bar that shows it, where that bar's colours are known (swaybar's).
    std::optional<QColor> statusBarInk_;
    std::unique_ptr<QTimer> statusMenuOpenTimeout_;

    // The offer of a newer version while it shows.
    QPointer<QMessageBox> updateOfferAlert_;
    // The answer of a check the status item asked for, when it found no update, while it shows.
    QPointer<QMessageBox> updateAnswerAlert_;
    // The theme-pack alert while it shows.
    QPointer<QMessageBox> cartridgeAlert_;
    // Replaces the theme-pack result alert when set (title, message).
    std::function<void(const std::string&, const std::string&)> cartridgeAlertPresenter_;
    // Replaces the open panels when set.
    FilePanelPresenter filePanelPresenter_;
    QPointer<QWidget> shownFilePanel_; // the open panel while it shows
    // The folder of the item last chosen in an open panel, where the next one opens; empty: none yet.
    std::filesystem::path lastPanelFolder_;
};
