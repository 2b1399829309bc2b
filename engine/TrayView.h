#pragma once

#include "engine/FilePanelRequest.h"

#include <QUrl>

#include <string>

// The answer to an update check the user asked for, when it found no update.
struct UpdateCheckAnswer {
    std::string text;
    bool failed = false;
    std::string okButton;
};

// The offer of a newer version: what it says, its two buttons and the web page the first opens.
struct UpdateOffer {
    std::string text;
    std::string informative;
    std::string downloadButton;
    std::string laterButton;
    QUrl page;
};

// The tray frontend as the engine's core drives it: the status item and its menu, the main menu, the
// alerts and the open panels. Each call does nothing where the frontend has nothing to show it on (no
// widgets application). Main thread.
class TrayView {
public:
    virtual ~TrayView() = default;

    // The main menu, made again in the active language.
    virtual void installMainMenu() = 0;
    // The launch's status item: the tray icon, its twin for StatusNotifierItem hosts, its menu; shown.
    virtual void addStatusItem() = 0;
    // The status menu's items made again (the menu itself is kept), then its state refreshed.
    virtual void buildStatusMenu() = 0;
    // The icon's look and the marks of the status menu's toggles brought up to date.
    virtual void refreshStatusMenu() = 0;
    // The theme library submenu filled again; nothing before the status menu made it.
    virtual void rebuildThemeLibraryMenu() = 0;
    // Opens an open panel in the folder of the item last chosen (the user's home before that) and
    // returns at once; `chosen` gets the items on the main thread once the panel closes, unless the
    // frontend is gone by then. One panel at a time: while one shows, another request brings it to
    // the front and gets nothing.
    virtual void presentFilePanel(const FilePanelRequest& request, FilePanelChosen chosen) = 0;
    // Shows a theme-pack result in an alert that blocks nothing and stays above the other windows;
    // while it shows, the next result replaces its texts. `details` goes behind its "Show Details".
    virtual void presentCartridgeAlert(const std::string& message, const std::string& informative,
                                       const std::string& details) = 0;
    // The theme-pack alert shows (its list of refusals goes on).
    virtual bool showsCartridgeAlert() const = 0;
    virtual void showUpdateCheckAnswer(const UpdateCheckAnswer& answer) = 0;
    // Offers the update, or brings the offer that shows to the front.
    virtual void offerUpdateDownload(const UpdateOffer& offer) = 0;
    // The quit: the frontend's timers stop.
    virtual void stopTimers() = 0;
};
