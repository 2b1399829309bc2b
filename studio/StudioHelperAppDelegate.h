#pragma once

#include "platform/GlobalMenu.h"
#include "platform/InstanceLock.h"
#include "platform/Notifications.h"
#include "shared/link/StudioIPCCommand.h"
#include "shared/link/StudioStateSnapshot.h"
#include "shared/localization/AppLanguage.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/records/MusicTrackItem.h"
#include "shared/themes/ThemeCartridge.h"
#include "studio/NimbrelStudioWindowController.h"
#include "studio/StudioParentProcess.h"
#include "studio/StudioViewModel.h"

#include <QMenuBar>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWindow;

// What the user is asked to choose in an open panel.
struct OpenPanelRequest {
    std::string title;
    bool allowsMultipleSelection = false;
    // Folders may be chosen as well as files.
    bool allowsFolders = false;
    // File-name extensions the panel offers (lower case, without the dot); empty means any file.
    std::vector<std::string> extensions;
    // The name of those files in the filter ("Images"), in the active language.
    std::string filterName;
};

// What the studio's delegate is handed by the program: the bus and the desktop's dialogs. Tests put
// their own in place.
struct StudioEnvironment {
    // Notifications to and from the engine; null when the session bus can't be reached.
    std::shared_ptr<platform::NotificationCenter> notifications;
    // Ends the process at once with status 0, without the application's normal termination; with
    // `syncPreferences` the studio's preferences are written first.
    std::function<void(bool syncPreferences)> exitProcess;
    // Runs a modal open panel; the chosen files, none when cancelled.
    std::function<std::vector<std::filesystem::path>(const OpenPanelRequest&)> runOpenPanel;
    // A modal alert with one button.
    std::function<void(const std::string& title, const std::string& message)> showAlert;
    // Shows a folder in the desktop's file manager.
    std::function<void(const std::filesystem::path&)> openFolder;
    // Seconds of the monotonic clock for the drag stamps and throttles; the system's when unset.
    std::function<double()> clock;

    // The desktop's own panel, alert and file manager, with `notifications` and `exitProcess` as given.
    static StudioEnvironment desktop(std::shared_ptr<platform::NotificationCenter> notifications,
                                     std::function<void(bool)> exitProcess);
};

// The studio's one application object and its shell: it starts the studio, answers the engine's
// notices, turns the user's actions into commands and stages imported files. Every field is read and
// written on the main thread. The methods live in files by area (StudioHelperAppDelegate+Launch.cpp,
// +Menu.cpp, +Receivers.cpp, ...). Stored callbacks hold the delegate through a QPointer and do nothing
// once it is gone.
class StudioHelperAppDelegate : public QObject {
    Q_OBJECT

public:
    explicit StudioHelperAppDelegate(StudioEnvironment environment);
    ~StudioHelperAppDelegate() override;

    // The launch sequence, in its order; `arguments` holds the program path first.
    void launch(const std::vector<std::string>& arguments);

    // "studio_instance.lock" in the link folder.
    static std::filesystem::path studioInstanceLockURL();
    static platform::InstanceLockOutcome acquireStudioInstanceLock(const std::filesystem::path& lockURL);

    // The themes on disk for `language`: the built-in themes, then the user's, first id wins; folders
    // whose names begin with "_" or "." are skipped.
    static std::vector<ThemeCartridge> loadLocalThemes(AppLanguage language);

    // The main menu in the current language, replacing the previous one.
    QMenuBar* buildStudioMainMenu();
    // The main menu for the studio's window: Ctrl+Q on it (the window answers Ctrl+W itself), the
    // desktop's global menu where one runs, else the header's menu.
    void attachMenuShortcuts(QWindow* window);
    // The main menu as a pop-up at a point in global coordinates (the header's menu).
    void popUpMainMenu(QPointF at);
    void closeStudioWindow();
    void quitEntireApp();

    void registerIPCObservers();
    void handleStateNotification(const platform::NotificationUserInfo& userInfo);
    void handleFocusRequest(const platform::NotificationUserInfo& userInfo);
    // Holds nothing of the delegate: the notice ends the process all the same.
    static void handleQuitNotification(const std::function<void(bool)>& exitProcess,
                                       const platform::NotificationUserInfo& userInfo);
    void handleMusicProgress(const platform::NotificationUserInfo& userInfo);
    void handleToastNotice(const platform::NotificationUserInfo& userInfo);

    // Copies one snapshot of the engine into the view model.
    void applyStateSnapshot(const StudioStateSnapshot& snapshot);

    // The language switch of the process for a normalized preference: stored for both programs, the
    // kit's and the catalogue's texts, the model's language fields and the menu. The new language
    // and its texts.
    std::pair<AppLanguage, AppLocaleStrings> switchProcessLanguage(const std::string& preference);
    // The themes of the folders that parse, in order; the studio's own discovery when none does.
    static std::vector<ThemeCartridge> themesFromFolders(const std::vector<std::string>& paths,
                                                         AppLanguage language);
    // The user's language choice: the switch, every label on screen again, and "setAppLanguage".
    void setAppLanguage(const std::string& chosen);

    // Assigns a worker to every callback of the view model that the shell answers.
    void wireViewModelCallbacks();
    void pollEngineState();

    // Imports; each stages the files, tells the user what failed and sends one command.
    std::vector<MusicTrackItem> importMusicFiles(const std::vector<std::filesystem::path>& urls);
    bool importSoundFont(const std::filesystem::path& url);
    bool importPhotoForDisplay(const std::filesystem::path& url, const std::string& displayKey);
    void importDroppedImageData(const std::string& displayKey, const QByteArray& data,
                                const std::string& extension);
    void importThemePack(const std::filesystem::path& url);
    void routeDroppedURLs(const QList<QUrl>& urls);
    // Where dropped image data is written while it is imported: a private folder of the studio's own.
    static std::filesystem::path droppedImageFolder();

    // Sends one command to the engine (dropped silently without a bus or key).
    void send(const StudioIPCCommand& command) const;
    void sendAction(StudioIPCAction action) const;

    // Seconds of the monotonic clock, the clock the drag stamps use.
    static double systemUptime();

    StudioEnvironment environment;

    StudioViewModel vm;
    std::unique_ptr<NimbrelStudioWindowController> controller;
    std::unique_ptr<QMenuBar> mainMenu;
    // The main menu in the desktop's global menu; none until the launch makes it.
    std::unique_ptr<platform::GlobalMenuExport> globalMenu;
    // The window the main menu acts on (its editing items reach the window's focused field).
    QPointer<QWindow> menuWindow;
    // Closes the window (its controller's close); none before the window exists.
    std::function<void()> closeWindowAction;
    // Brings the window to the front; none before the window exists.
    std::function<void()> presentWindowAction;
    // Where the window first appears: the engine's pointer position when it opened the studio.
    std::optional<QPointF> windowAnchor;

    std::int32_t parentPID = 0;
    StudioParentProcess parentProcessSource;
    std::int32_t instanceLockFD = -1;
    std::vector<std::string> loadedFolderPaths;
    bool hasLoadedThemesOnce = false;
    double lastLocalMixerDragUptime = -10;
    double lastLocalPhotoDragUptime = -10;
    MixerSliderSending::Stamps lastPhotoSendTimeByKey;

    QTimer pollTimer;

private:
    void openWindow();
    // A data or settings folder refused (a link others could change) is told in an alert at each start:
    // nothing the user does would be kept.
    void noticeRefusedFolders();
    // Once per user: why the live scene can't show where another program draws the desktop, or
    // where a Wayland desktop lets no program draw below it.
    void noticeDesktopThatHidesTheScene();
    void watchParentProcess();
    void endProcess(bool syncPreferences) const;
    double clockSeconds() const { return environment.clock ? environment.clock() : systemUptime(); }
    // Fetches the catalogue off the main thread; `done` then runs on the main thread.
    void refreshCatalogue(std::function<void()> done);

    const AppLocaleStrings activeStrings() const;
    void turnSoundOn();
    void startTransport();
    void updateBool(const std::string& key, bool value);
    void setPhotoFraming(const std::string& prefix, const std::string& displayKey, double value,
                         bool isFinal);
    void checkForUpdatesNow();
    // Changes the first backdrop whose display key matches; nothing when none does.
    void changeBackdrop(const std::string& displayKey,
                        const std::function<void(DisplayBackdropConfig&)>& change);

    std::vector<std::filesystem::path> runOpenPanel(const OpenPanelRequest& request) const;
    void pickMusicFiles();
    void pickSoundFont();
    void pickPhoto(const std::string& displayKey);
    void pickThemePack();
    void openFolder(const std::filesystem::path& folder) const;
};
