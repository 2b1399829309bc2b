#pragma once

#include "engine/DesktopPictureSession.h"
#include "engine/EngineFacade.h"
#include "engine/EngineLifecycle.h"
#include "engine/EngineSettings.h"
#include "engine/FilePanelRequest.h"
#include "engine/SaverInput.h"
#include "engine/SessionPower.h"
#include "engine/StageSet.h"
#include "engine/StudioProcess.h"
#include "engine/TrayCore.h"
#include "platform/Desktop.h"
#include "platform/DesktopPicturesKde.h"
#include "platform/DesktopSession.h"
#include "platform/GnomeShellCoverage.h"
#include "platform/KWinCoverage.h"
#include "platform/KWinOutputOrder.h"
#include "platform/Notifications.h"
#include "platform/Power.h"
#include "platform/Screens.h"
#include "platform/ServiceWorker.h"
#include "platform/Session.h"
#include "shared/audio/AudioOutput.h"
#include "shared/audio/BuiltinAmbientSong.h"
#include "shared/audio/WaterDropLooper.h"
#include "shared/link/StudioIPCCommand.h"
#include "shared/link/StudioStateSnapshot.h"
#include "shared/records/AudioMixerConfig.h"
#include "shared/records/MusicTrackItem.h"
#include "shared/scene/SceneSimulation.h"
#include "shared/scene/SharedPond.h"
#include "shared/themes/ThemeCartridge.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QProcess>
#include <QRectF>
#include <QSocketNotifier>
#include <QTimer>
#include <QVariant>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct AppLocaleStrings;
class LakeAudioSynth;
class LaunchAtLoginController;
class MetalStageController;
struct StageCoverageResult;
class TrayView;

class QKeyEvent;

namespace platform {
class DesktopActivityWatch;
enum class DesktopButtonEvent;
struct FrontmostApplication;
struct PointerState;
struct BackgroundPointerEvent;
} // namespace platform
class SoundDirector;
class DesktopPointer;
class FocusTimer;

// What the engine's delegate is handed by the program: the platform layers it works through.
struct EngineEnvironment {
    // The connected screens; never null.
    std::shared_ptr<platform::Screens> screens;
    // Notifications to and from the studio; null when the session bus can't be reached.
    std::shared_ptr<platform::NotificationCenter> notifications;
    // The audio device the synthesizer plays on; null: a device that plays nothing (tools, tests).
    std::shared_ptr<AudioOutputBackend> audioBackend;
    // The kernel's thermal zones and how often they are read.
    std::filesystem::path thermalRoot = platform::kSystemThermalRoot;
    std::chrono::milliseconds thermalPollInterval = platform::kThermalPollInterval;
    // Where the stages show the scene; with stillPicture no stage is made and only the desktop's
    // picture shows the scene's still.
    platform::StageSurface stageSurface = platform::StageSurface::x11Window;
    // Makes the tray frontend (the status item, its menus, the alerts and the open panels) that the
    // delegate drives; none: the engine runs without one (tools, tests).
    std::function<std::unique_ptr<TrayView>(TrayCore&)> makeTray;
    // The process's arguments as the launch reads them; empty: the application's own.
    std::vector<std::string> launchArguments;
    // The program's resources; none: the installed tree's, from the launch on.
    std::optional<std::filesystem::path> resourcesFolder;
    // Where the studio is started from; none: beside the engine's executable.
    std::optional<std::filesystem::path> studioExecutable;
    // The login item; none: the kit's controller of this program.
    std::shared_ptr<LaunchAtLoginController> loginItem;
    // The focus timer's clock in seconds; none: the system uptime.
    std::function<double()> focusTimerClock;
};

// The engine's delegate's own fields, by concern, besides the EngineState it shares with the studio's
// commands; AppDelegate holds them as a private part. Every start value here is the value at creation.
struct AppDelegateFields {
    // An event monitor as its installer returns it; empty when none is installed.
    using EventMonitorToken = std::shared_ptr<void>;

    // Gives the platform layers, what they inject and the launch's uptime; every other field has its
    // start value here.
    explicit AppDelegateFields(EngineEnvironment environment);
    ~AppDelegateFields();
    AppDelegateFields(const AppDelegateFields&) = delete;
    AppDelegateFields& operator=(const AppDelegateFields&) = delete;

    // The platform layers.
    EngineEnvironment environment;

    // Launch and quit: the steps, the packs that wait for the launch, housekeeping and quit signals.
    EngineLifecycle lifecycle;
    std::optional<std::filesystem::path> resourcesURL;
    // nemo has been told to draw its desktop beside the stages (once a run).
    bool nemoToldOfStages = false;

    // The tray frontend: the status item, its menus, the alerts and the open panels; none without one.
    std::unique_ptr<TrayView> trayView;
    bool isStatusMenuOpen = false;

    // Stages and displays.
    // The stages, with what covers them and the stage under the pointer.
    StageSet stages;
    // The stages as the studio's commands see them, one per live stage (made on first use).
    std::vector<std::unique_ptr<StudioStage>> studioStageAdapters;
    // Display numbers of the screens that have stages, in stage order.
    std::vector<std::uint32_t> activeStageDisplayIDs;
    // Counts the rebuilds: a theme switch whose assets arrive after a later rebuild is dropped.
    std::uint64_t stageRebuildSerial = 0;
    // A theme's activation saved the pond for the stage switch it starts.
    bool pondSavedForStageSwitch = false;
    // The pending follow-up of a screen change (one per burst of changes).
    std::unique_ptr<QTimer> screenChangeWorkItem;

    // Studio and watchdog processes.
    StudioProcess studio;
    // The user's desktop pictures: the staged stills, the watchdog child and the quit's restore.
    DesktopPictureSession desktopPictureSession;

    // Sound and music: the synthesizer, the music player, the droplet looper and the built-in melody;
    // made with the delegate and never replaced.
    std::unique_ptr<SoundDirector> sound;

    // The screen saver's monitors of keys and clicks and its grace.
    SaverInput saverMonitors;
    // The user's idle time, read without waiting on the X server (for the saver's start by itself).
    platform::IdleTimePoll idleTimePoll;

    // The focus timer's countdown; made with the delegate and never replaced.
    std::unique_ptr<FocusTimer> focus;

    // Wake and coverage bookkeeping.
    // Run state, session, wake and power: the pause, sleep and lock, the display-sleep inhibition and
    // the power watches; the engine's settings and live values the studio sees are the EngineState base.
    SessionPower power;
    std::unique_ptr<QTimer> coverageRecheckWorkItem;
    // In GNOME Shell's background: what the shell covers of each monitor, as our extension tells.
    std::unique_ptr<platform::GnomeShellCoverage> gnomeShellCoverage;
    // On KDE Plasma: Plasma's shell coming (a start after ours, a restart after a crash) gets the
    // desktop's pictures, which our wallpaper plugin shows, again.
    std::unique_ptr<QObject> plasmaShellWatch;
    // On KDE Plasma: Plasma's number of each screen (in currentScreens() order), which names the frames
    // folder its wallpaper plugin shows, as the shell last said; empty: the same as the order. And the
    // numbers the stages' frames go by.
    std::vector<int> plasmaScreenNumbers;
    std::vector<int> stagePlasmaScreenNumbers;
    // On KDE Plasma: the geometry of Plasma's primary screen (its first, which has the panel), as the
    // shell last said. The system's own word may differ (a Wayland client is not told KWin's order),
    // and Plasma's holds: currentScreens() puts that screen first.
    std::optional<platform::PlasmaRect> plasmaPrimaryGeometry;
    // On Plasma's Wayland session: KWin's order of its outputs, whose change (another primary output)
    // Plasma follows by numbering its screens again; the shell is asked again, a few more times while
    // its primary screen is not yet KWin's.
    std::unique_ptr<platform::KWinOutputOrder> kwinOutputOrder;
    int plasmaOrderLooksLeft = 0;
    // On Plasma's Wayland session: what KWin shows over each screen's desktop, as our KWin script
    // tells (no other source there names a full-screen window).
    std::unique_ptr<platform::KWinCoverage> kwinCoverage;
    // Other applications' window rectangles from the last coverage query, in global coordinates.
    std::vector<QRectF> cachedOpaqueWindowRectsApKit;
    // Tells of activations, windows mapped or unmapped and workspace changes; from the launch on.
    std::unique_ptr<platform::DesktopActivityWatch> desktopActivityWatch;

    // The mouse on the desktop: the click monitor, the cursor poll and the presses they tell of; made
    // with the delegate and never replaced.
    std::unique_ptr<DesktopPointer> desktopMouse;

    // Themes and per-display backdrops, the maps keyed by display key.
    std::vector<ThemeCartridge> availableThemes;

    // The pond shared by every screen that shows the active theme's pond: its coins, counters, banner,
    // dirty mark and parked fish, and the lock on its file.
    std::unique_ptr<SharedPond> sharedPond;

    // Set by the status item's "Check for Updates…": the next check's answer is shown, whatever it is.
    bool showsNextUpdateAnswer = false;
    // A pack or folder that was not installed: its file's name, the alert's title for it alone, and why.
    struct RefusedCartridge {
        std::string name;
        std::string title;
        std::string reason;
    };
    // A message for the studio's toast that waits for the studio to ask for the state (it was not
    // running, or not listening yet), and whether the running studio has asked for it.
    std::optional<std::string> pendingStudioToast;
    bool studioAskedForState = false;
    // The refusals the theme-pack alert names while it shows.
    std::vector<RefusedCartridge> refusedCartridges;

    // The former versions' launch-agent file was there at the last read.
    bool legacyLaunchAgentPresent = false;

    // Pack imports, one at a time off the main thread. Last, so that it ends before everything else.
    platform::ServiceWorker fileWorker{"FileWorker"};
};

// The engine's one application object: the holder of every engine setting and every engine-wide
// object, the target of the menus and the handler of the studio's commands. Every field is read and
// written on the main thread; work that runs elsewhere hands its result back to the main thread.
//
// Its state is two private parts, EngineState and AppDelegateFields; the methods live in files by area
// (AppDelegate+Themes.cpp, AppDelegate+Stages.cpp, ...). Stored callbacks hold the delegate through a
// QPointer and do nothing once it is gone.
class AppDelegate : public QObject,
                    public EngineFacade,
                    public TrayCore,
                    private EngineState,
                    private AppDelegateFields {
    Q_OBJECT

public:
    // The built-in synthesized songs and their steps.
    using MelodyStep = ::MelodyStep;
    using BuiltinAmbientSong = ::BuiltinAmbientSong;
    using EventMonitorToken = AppDelegateFields::EventMonitorToken;

    // Gives every field its start value; reads no default and no file, starts no timer, sound or
    // process and creates no window.
    explicit AppDelegate(EngineEnvironment environment, QObject* parent = nullptr);
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Seconds of the monotonic clock (the system uptime of every "Uptime" field).
    static double systemUptime();

    // --- Launch and quit (AppDelegate+Launch.cpp) ---------------------------------------------
    void applicationDidFinishLaunching();
    // The run from the launch to the quit: the steps that ran, the packs that wait for the launch.
    const EngineLifecycle& engineLifecycle() const { return lifecycle; }
    // Applies a language preference (persisted or not) and hands the kit its texts in that language.
    void applyLanguagePreference(const std::string& preference, bool persist);
    // The once-only cleanup of every quit path.
    void performQuitCleanup();
    // The launch's deferred steps.
    void openStudioAfterLaunch(bool firstRun);
    void importPendingCartridges(const std::vector<std::filesystem::path>& urls);
    void handleUpdaterStatusChange(const std::string& status);
    void runFallbackUpdateCheck();
    // Offers the download page of a newer version the update check found (an http(s) address only).
    void offerUpdateDownload();
    // Runs every 1.6 s from the launch to the quit.
    virtual void housekeepingTick();
    // The quit entries that end the process: the clean quit, the preferences written, exit status 0.
    void quitAppAction();
    void quitEngine() override;
    // Exits the event loop with status 0 once the studio child has ended (at once without one); a
    // studio still running after a grace is killed.
    void exitOnceStudioHasEnded();

    // --- Status item and menus (AppDelegate+StatusMenu.cpp) ------------------------------------
    // The tray frontend the environment made; null without one.
    TrayView* tray() const { return trayView.get(); }
    TrayMenuState trayMenuState() const override;
    void buildStatusMenu() override;
    void refreshStatusMenuState() override;
    void statusMenuWillOpen() override;
    void statusMenuDidClose() override;
    void statusMenuCloseUnseen() override;
    // The status menu is open: its opening was told and not yet its close (nor a close unseen).
    bool statusMenuIsOpen() const { return isStatusMenuOpen; }
    void togglePause();
    void toggleSound();
    void triggerScreenSaverNow();
    void openThemesFolderInFinder();
    void checkUpdatesMenuAction();
    // After a check: logs why it failed, and shows its answer when the status item asked for it.
    void takeUpdateCheckAnswer();
    // Switches opening at login (the status item's "Open at Login").
    void toggleLaunchAtLoginMenuAction();
    void installMainMenu() override;

    // --- Studio child process (AppDelegate+Studio.cpp) -----------------------------------------
    void openStudio(bool pond) override;
    void openStudioWindow();
    // Asks the studio to quit; terminates a child still running 180 ms later.
    void closeStudioShortcut();
    bool isStudioRunning() const override;
    const StudioProcess& studioProcess() const { return studio; }
    // Starts the studio child without waiting for it, unless the clean quit has begun.
    void startStudioProcess(const std::filesystem::path& executable, bool pond);

    // --- Display sleep and system state (AppDelegate+Power.cpp) --------------------------------
    void updateDisplaySleepAssertion() override;
    void releaseDisplaySleepAssertion();
    // The run state, the session lock, the wake-ups and the power watches.
    SessionPower& sessionPower() { return power; }
    const SessionPower& sessionPower() const { return power; }
    // The desktop's file manager (or the desktop itself) is the active window, as last read.
    bool finderIsFrontmost() const;

    // --- Signals (AppDelegate+Signals.cpp) -----------------------------------------------------
    void installSignalSourcesAndWatchdog();

    // --- Settings (AppDelegate+Settings.cpp) ---------------------------------------------------
    // Runs the two one-time migrations, then copies every stored setting into its field.
    void loadSettingsFromDefaults();

    // --- Theme library (AppDelegate+Themes.cpp) ------------------------------------------------
    void reloadThemes() override;
    // The themes of the library, merged by id: the active theme and the displays' backdrops that name
    // a theme not among them are chosen again.
    void setAvailableThemes(std::vector<ThemeCartridge> themes);
    std::vector<ThemeCartridge> loadThemes(const std::filesystem::path& directory) const;
    static std::vector<ThemeCartridge> mergeThemesById(const std::vector<ThemeCartridge>& builtIn,
                                                       const std::vector<ThemeCartridge>& installed);
    void reconcileThemeSelection();
    std::string firstAvailableThemeId() const;
    std::optional<ThemeCartridge> activeThemeCartridge() const override;
    void activateTheme(const std::string& id) override;
    void openThemeCartridge(const std::filesystem::path& url) override;
    // The legacy installed-themes folder, scanned when something exists there.
    static std::filesystem::path legacyThemesFolder();

    // --- Theme packs (AppDelegate+Import.cpp) --------------------------------------------------
    // The installed cartridge, or the localized description of why the pack was refused.
    struct ThemePackImportOutcome {
        std::optional<ThemeCartridge> cartridge;
        std::string errorDescription;
    };
    // Checks a pack or theme folder and installs it into the installed-themes folder. File worker.
    virtual ThemePackImportOutcome importThemePack(const std::filesystem::path& url);
    // What opening a pack or folder found, for the main thread.
    struct CartridgeOpening {
        std::filesystem::path url;
        // The path can't be looked at: a loop of links, a name too long, no permission.
        bool unreadable = false;
        bool folderWithoutThemeJson = false;
        ThemePackImportOutcome import;
    };
    // The alert, or the new theme reloaded and activated.
    void finishOpeningThemeCartridge(const CartridgeOpening& opening);

    // --- Custom backdrop photos (AppDelegate+Photos.cpp) ---------------------------------------
    // The photo store: `folder`, or "CustomBackdrops" in the support folder; created with mode 0700.
    static std::filesystem::path customBackdropStoreURL(const std::optional<std::filesystem::path>& folder);
    static std::filesystem::path customBackdropsFolder();
    // Stores a photo for one display in `folder` (see custom_backdrop_photos::importPhoto).
    static std::optional<std::filesystem::path>
    importCustomPhoto(const std::filesystem::path& source, const std::string& displayKey,
                      const std::filesystem::path& folder, const std::set<std::string>& keeping, bool commit);
    // Gives the display the photo; with `commit` stores the three photo dictionaries, rebuilds the
    // stages and the theme menus and publishes the state. False, with nothing changed, when the
    // photo can't be stored.
    bool setCustomPhoto(const std::filesystem::path& source, const std::string& displayKey,
                        bool commit) override;

    // --- Theme profiles (AppDelegate+Profiles.cpp) ---------------------------------------------
    virtual void loadActiveThemeProfile(const std::string& themeId);
    void saveActiveThemeProfile() override;

    // --- Backdrops (AppDelegate+Backdrops.cpp) -------------------------------------------------
    std::string backdropMode(const platform::ScreenInfo& screen, int index) const override;
    ThemeCartridge resolveBackdrop(const platform::ScreenInfo& screen, int index,
                                   const ThemeCartridge& active) const;
    // None when there is no active theme.
    std::optional<DesktopPicturePlan> desktopPicturePlan() const;
    // Puts the active theme's pictures on the desktop (AppDelegate+Wallpaper.cpp).
    virtual void applyThemeToScreens();
    // After a workspace change: asks the desktop (on the service worker) whether it still shows the
    // staged pictures, and puts them back on the main thread when it doesn't.
    void reapplyThemeIfDesktopChangedIt();
    // The session of the user's desktop pictures (the staged stills, the watchdog, the quit's restore).
    const DesktopPictureSession& desktopPictures() const { return desktopPictureSession; }
    // The stages and what is known of the windows over them.
    const StageSet& stageSet() const { return stages; }
    std::string explicitBackdropMode(const std::string& displayKey,
                                     const std::vector<platform::ScreenInfo>& screens) const override;
    // Exchanges two displays' backdrops and per-display settings and stores all six dictionaries.
    void swapDisplays(const std::string& firstKey, const std::string& secondKey) override;
    // Writes one or all of the per-display dictionaries to the user defaults.
    void storeDisplayBackdropModes() const;
    void storeDisplayDictionaries() const;
    void storeDisplayFlipHorizontal() const;
    void storeDisplayPhotoPondEnabled() const;

    // --- Displays (AppDelegate+Displays.cpp) ---------------------------------------------------
    std::vector<platform::ScreenInfo> currentScreens() const override;
    std::string screenKey(const platform::ScreenInfo& screen, int index) const;
    std::string displayLabel(const platform::ScreenInfo& screen, int index) const;

    // --- Stages (AppDelegate+Stages.cpp) -------------------------------------------------------
    void rebuildStages() override;
    // A rebuild on the screens the stages already have: each stage's new theme assets are built off
    // the main thread while the old scenes draw, then every stage takes its new scene at once
    // (finishStageSwitch). False when the screens changed or there are no stages yet.
    bool switchStagesInPlace();
    void finishStageSwitch();
    // Pushes every engine setting into one stage; first gives it the cartridge its screen shows
    // unless that is known to be current.
    void applySettings(MetalStageController& stage, bool cartridgeIsCurrent);
    // Brings the stages in line with the current screens (after a wake).
    virtual void refreshStagesForScreens(bool restartAudio);
    // The screens changed: the same displays in the same order keep their stages, else a rebuild.
    void handleScreenParametersChange();
    // Follows the screens from the launch on.
    void observeScreenChanges();
    void handleStageOcclusionChanged();
    // Stops and drops every stage (the clean quit).
    void tearDownStages();
    // The tier every stage runs: eco on battery under a battery policy, eco on a software renderer
    // unless the user picked a tier, else the chosen one.
    std::string effectiveQualityTier() const override;
    // Whether a stage shows the screen saver (the saver's target display, or every display).
    bool isSaverTarget(const MetalStageController& stage) const;
    bool isSoundAllowed() const override;

    // --- Focus timer (AppDelegate+Focus.cpp) ---------------------------------------------------
    // The countdown; its end makes every stage celebrate and the chime play.
    FocusTimer& focusTimer() { return *focus; }
    const FocusTimer& focusTimer() const { return *focus; }
    std::int64_t focusRemainingSeconds() const override;
    void startFocusTimer(std::int64_t minutes) override;

    // --- Launch at login (AppDelegate+LoginItem.cpp) -------------------------------------------
    // The autostart entry is on, or the launch-agent file of former versions is still there.
    bool isLaunchAtLoginEnabled() const override;
    // Removes the former versions' file, then writes or removes the entry; whether it is on now.
    bool setLaunchAtLogin(bool enabled) override;
    void setGnomeShellExtension(bool on) override;
    // Brings an installed GNOME Shell extension up to this version's, for the running shell.
    void refreshGnomeShellExtension();
    // On KDE Plasma, from the launch on: Plasma's shell on the session bus (AppDelegate+Plasma.cpp).
    void watchPlasmaShell();
    // Reads the entry and the former versions' file again.
    void refreshLaunchAtLoginState();

    // --- Opened files (AppDelegate+OpenedFiles.cpp) --------------------------------------------
    // Theme packs among the files the engine is asked to open: imported at once once the launch has
    // finished, kept by the lifecycle before. Other files are ignored.
    void applicationOpenURLs(const std::vector<std::filesystem::path>& urls) override;
    // The stages as the shared pond sees them, in stage order.
    virtual std::vector<PondStage*> pondStages() const;

    // --- Window coverage (AppDelegate+Coverage.cpp) ---------------------------------------------
    // Starts one coverage query of the window list, or clears all coverage while it does not apply
    // (saver, displays asleep, paused, no stages).
    void evaluateWindowCoverage();
    // A query's verdict, as the hit tests at five points of each stage confirmed it off the main thread.
    void applyWindowCoverageResult(const StageCoverageResult& result);
    // A query that could not read the window list.
    void endCoverageEvaluation();
    void resetWindowCoverage();
    // The stages' windows, by X11 id.
    std::vector<std::uint32_t> stageWindowIDs() const;
    // Whether the window at a point is a stage's, or another window of that layer covers the desktop.
    bool showsStage(const platform::DesktopWindowAtPoint& hit) const;
    bool coversDesktop(const platform::DesktopWindowAtPoint& hit, std::optional<std::int64_t> layer);
    void scheduleCoverageRecheck();
    void runCoverageRecheck();
    // Another application than the engine and the desktop's file manager is active, as the activity
    // watch last read it (never waits on the X server).
    bool isOtherAppFrontmost() const;
    // The active window's application as last read; none before the desktop is watched.
    virtual std::optional<platform::FrontmostApplication> frontmostApplication() const;
    void releaseBackgroundThrottle();
    // The active window changed (its process id when known); windows were mapped or unmapped.
    void handleApplicationActivated(std::optional<std::int64_t> pid);
    void handleApplicationVisibilityChange();
    void observeDesktopActivity();
    // Device pixels per global coordinate unit (the primary screen's ratio).
    static double desktopScale();

    // --- Desktop mouse input (AppDelegate+DesktopInput.cpp) --------------------------------------
    // The status menu is open, the saver runs, the user paused, the displays sleep or the session is
    // locked: no pointer event reaches a stage, and neither the click monitor nor the cursor timer runs.
    bool isDesktopInteractionBlocked() const;
    // The click monitor, the cursor poll and the presses they told of.
    DesktopPointer& desktopPointer() { return *desktopMouse; }
    const DesktopPointer& desktopPointer() const { return *desktopMouse; }
    // The click monitor and the cursor poll follow the run state (see DesktopPointer).
    void syncGlobalClickMonitor();
    void removeGlobalClickMonitor();
    void updateDesktopCursorTimer();
    // Hands a pointer event at a global point to the stage under it.
    void dispatchDesktopMouseEvent(bool isDown, std::string_view kind, QPointF point);
    // The stage that last had the pointer gets "leave" unless it is `index`.
    void updateActiveDesktopStage(std::optional<int> index);
    // Whether another window covers the desktop at the point, as last read without waiting on the X
    // server (an answer counts for 0.12 s within 6 points); until one at the point has come, as the
    // latest answer.
    bool isPointCovered(QPointF point);
    // The same, none while no answer counts at the point.
    std::optional<bool> knownPointCoverage(QPointF point);

    // --- The compositor's background on Wayland (AppDelegate+Wayland.cpp) ------------------------
    // The stages are background surfaces of the compositor: it tells of the pointer over them and
    // lists the other programs' windows.
    static bool stagesOnCompositorBackground();
    // Whether the compositor (or GNOME Shell, through our extension) tells of the pointer over the
    // desktop: then no X server's pointer or clicks count, not even those of the shell's Xwayland,
    // which sees the pointer only over X11 windows.
    bool pointerFromCompositor() const;
    // The pointer over a stage's background surface, handed on as the X11 desktop's clicks are.
    void handleBackgroundPointer(MetalStageController& stage, const platform::BackgroundPointerEvent& event);
    // A fullscreen window of another program on a stage's output covers that stage whole.
    void applyCompositorCoverage();
    void watchCompositorWindows();
    // In GNOME Shell's background a stage whose monitor the shell covers (a full-screen window, the
    // lock screen, the app grid) is covered whole; the shell's windows are seen through it alone.
    void applyGnomeShellCoverage();
    // On Plasma's Wayland session likewise a stage whose screen KWin covers (a full-screen window,
    // windows filling its work area), as our KWin script tells.
    void applyKWinCoverage();
    // On KDE Plasma each stage's clock keeps clear of the desktop's icons on its screen, as our
    // wallpaper plugin tells where they lie.
    void applyPlasmaIconAreas(const std::vector<platform::PlasmaIconArea>& areas);
    // The pointer over GNOME Shell's desktop background, as our extension tells it (global logical
    // pixels), handed to the stage of the monitor under it as a background surface's pointer is.
    void handleGnomeShellPointer(const platform::ShellPointerEvent& event);
    // The quit: the saver's and the desktop's monitors and the session and workspace watches removed.
    void removeDesktopObservers();

    // --- Screen saver (AppDelegate+Saver.cpp) ----------------------------------------------------
    // Enters or leaves the screen saver; entering is refused while the session is locked or the
    // displays sleep.
    void setScreenSaverActive(bool on) override;
    // Lays the stages out as the saver's targets and blacked-out screens; nothing outside the saver.
    void configureSaverWindows() override;
    // The saver's monitors and its grace.
    SaverInput& saverInput() { return saverMonitors; }
    // One stage back below the desktop icons, as the saver found it.
    void layOutDesktopStage(MetalStageController& stage);
    // The saver's key and mouse handling; true when the event is consumed. `pointer`: the global point
    // the event tells of (none: where the cursor poll last read it).
    bool handleSaverKeyEvent(const QKeyEvent& event);
    using SaverMouseEvent = ::SaverMouseEvent;
    bool handleSaverMouseEvent(SaverMouseEvent event, std::optional<QPointF> pointer);
    void handleStageKeyDown(std::uint16_t keyCode);
    // Runs handleStageKeyDown as a task of its own on the main thread (the stages' key callback).
    void enqueueStageKeyAction(std::uint16_t keyCode);
    void handleEngineResignedActive();
    // Calls handleEngineResignedActive when none of the engine's windows holds the keyboard any more.
    void observeEngineResignedActive();
    // The saver's start by itself after autoSaverSeconds without input, launch or wake.
    void startScreenSaverWhenIdle();
    // The idle time's latest reading: of the housekeeping tick before at the latest (none until then).
    virtual std::optional<double> secondsSinceLastInput();

    // --- Sleep, wake and the session lock (AppDelegate+Session.cpp) ------------------------------
    void handleScreensSleep();
    void handleScreenLocked();
    // The displays woke (false) or the session was unlocked (true): the stages refreshed at once and
    // again 0.75 s and 2.2 s later, unless a newer wake came meanwhile.
    void recoverAfterWake(bool sessionUnlocked);
    void handleActiveSpaceChange();
    // Desktop input off, the display-sleep assertion released (when asked), every stage paused, the
    // sound policy applied again.
    void goDark(bool releaseAssertion);
    // The user's pause (or its end) reaches every stage and the desktop input.
    void applyPauseState();
    void observeSessionChanges();
    // A lock found by asking logind, which no signal announced: the pond saved, everything dark.
    void goDarkForUnannouncedLock();

    // --- Power source (AppDelegate+Power.cpp) ----------------------------------------------------
    // The battery state asked again on the service worker; its answer goes to applyPowerSource.
    void handlePowerSourceChange();
    // Every stage takes the tier that follows from the power source, the sound its policy. `onBattery`:
    // whether the battery provides the power; none when no power source is described.
    void applyPowerSource(std::optional<bool> onBattery);
    void observePowerSource();
    // The power-saver profile and the heat of the machine: every stage paces and details after them.
    void handleLowPowerOrHotChange(bool lowPowerOrHot);
    void observeLowPowerOrHot();

    // --- Shared pond (AppDelegate+Pond.cpp) ----------------------------------------------------
    virtual void saveSharedPond(bool force);
    void configureSharedPond();

    // --- Plasma's order of the screens (AppDelegate+Wallpaper.cpp) -------------------------------
    // KWin's primary output is not yet Plasma's primary screen (at `plasmaPrimary`): the shell is asked
    // again in a while, as long as looks are left.
    void lookAgainUnlessPlasmaFollowsKWin(const platform::PlasmaRect& plasmaPrimary);

    // --- Menus and alerts (AppDelegate+Menu.cpp) -----------------------------------------------
    // The theme library submenu: the themes, each display's backdrop choices, the import and folder
    // items.
    std::vector<TrayMenuItem> themeLibraryItems() const override;
    // Fills the tray's theme library submenu again; nothing before the status menu made it.
    void rebuildThemeLibraryMenu() override;
    void performTrayAction(const TrayAction& action) override;
    // The submenu's actions, each given its item's theme id or display key (and backdrop mode). An
    // empty id, key or mode does nothing.
    void selectThemePack(const std::string& id);
    void selectDisplayBackdrop(const std::string& key, const std::string& mode);
    void pickCustomPhotoFromMenuBar(const std::string& key);
    void toggleDisplayPhotoPond(const std::string& key);
    void toggleDisplayFlipHorizontal(const std::string& key);
    void importExternalThemeCartridge();
    // Opens an open panel through the tray (see TrayView::presentFilePanel); without a tray `chosen`
    // gets nothing at once.
    void presentFilePanel(const FilePanelRequest& request, FilePanelChosen chosen);
    // Shows a theme-pack result in the tray's alert (see TrayView::presentCartridgeAlert): one alert
    // at a time, and no loop of its own runs. `details` goes behind its "Show Details".
    virtual void presentCartridgeAlert(const std::string& message, const std::string& informative,
                                       const std::string& details = {});
    // Shows `message` in the studio's toast: now when the studio listens, else once it has asked for the
    // state (the newest message only).
    void showStudioToast(const std::string& message);
    // Adds a refusal to those the open alert names (a new alert starts a new list) and shows them.
    void refuseCartridge(const std::filesystem::path& url, const std::string& title,
                         const std::string& reason);

    // --- Sound (AppDelegate+Sound.cpp) ---------------------------------------------------------
    // The engine's sound: synthesizer, music player, looper and melody.
    SoundDirector& soundDirector() { return *sound; }
    const SoundDirector& soundDirector() const { return *sound; }
    // Pushes the sound settings and the sound-allowed rule into the synthesizer, the music player,
    // the scenes and the built-in melody, then publishes the state to a running studio.
    void syncAudioEngine() override;
    void toggleMasterSound();
    void restartMelodyIfAllowed() override;
    void stopMelodyTimer() override;
    // The launch's sound step: the sound handlers installed, the playlist built.
    void startSoundAtLaunch();
    // The looper's droplet: a ripple on every visible stage and, when sound is allowed, its sound.
    void playLoopedDroplet(const DropletLoopEvent& event);

    // The playlist, which the sound director keeps: the built-in recordings in the resources folder
    // (else the synthesized songs), then the user's tracks.
    void rebuildMusicPlaylist() override;
    void saveUserMusicTracks() override;
    // Makes the listed track current; with `play` the user asked for it to play.
    void selectTrack(const std::string& id, bool play) override;
    void playNextTrack(bool play) override;
    void playPreviousTrack() override;

    // --- Scene events to sound (AppDelegate+SceneSound.cpp) ------------------------------------
    // A stage's scene reported an event: it is played on the main thread after the scene's step.
    void handleStageAudioEvent(const SceneSimulation::AudioEvent& event, int screenIndex);
    void playSceneEventSound(const SceneSimulation::AudioEvent& event, int screenIndex);
    void triggerWaveDrivenMelodyStep(bool isStrong, double nx, double strength, double minInterval) override;

    // --- System state probes (AppDelegate+Power.cpp) --------------------------------------------
    bool isOnBatteryPower() const override;

    // --- Studio link (AppDelegate+Link.cpp) ----------------------------------------------------
    void publishStateIfStudioRunning() { publishStateIfStudioRunning(false); }
    void publishStateIfStudioRunning(bool alsoWriteDisk) override;
    // The studio's verified commands (main thread).
    virtual void handleStudioCommand(const StudioIPCCommand& command);
    // The state as the studio shows it, with the pond flag and the pointer's place when given.
    StudioStateSnapshot makeStudioStateSnapshot(bool openPondTab, std::optional<QPointF> anchor);
    void postMusicProgress(const std::string& trackId, bool isPlaying, const std::string& errorMessage,
                           double positionSeconds, double durationSeconds) override;
    void postFocusRequest(bool pond) override;

    // --- What the studio's commands reach (AppDelegate+StudioEngine.cpp) -----------------------
    EngineState& state() override;
    const EngineState& state() const;
    std::vector<StudioStage*> studioStages() override;
    void reapplySettingsToStages() override;
    std::optional<std::pair<double, double>> mouseLocation() const override;
    const std::vector<ThemeCartridge>& availableThemeList() const override { return availableThemes; }
    ThemeSavedProfile defaultThemeProfile(const std::string& themeId) const override;
    std::filesystem::path customPhotoStoreFolder() const override { return customBackdropsFolder(); }
    SharedPond* sharedPondModel() override { return sharedPond.get(); }
    void updateSynth(const AudioMixerConfig& mixer, bool masterOn, bool visualRain) override;
    void previewRainSound() override;
    void playMelodyStep(const LakeAudioSynth::MelodyStepRequest& step) override;
    void playWaterDrop(bool isDrag, bool force, double nx, double strength) override;
    void triggerSnowShake(bool force, double nx, double strength) override;
    void playCelestialChime(bool force) override;
    void playWindChime(bool force) override;
    // The music player's side; until the player exists nothing plays and nothing is paused.
    bool musicIsPausedManually() override;
    bool musicIsActivelyPlaying() override;
    void musicPause() override;
    void musicResume() override;
    void musicPlay(const MusicTrackItem& track, double fromSeconds) override;
    void musicStop(bool clearTrack) override;
    void musicSeek(double seconds) override;
    double musicPlaybackPosition() override;
    double musicTrackDuration() override;
    void musicSetSoundFontPath(const std::string& path) override;
    void musicSetAudioResynthEnabled(bool enabled) override;
    void musicRefreshResynthStatusText() override;
    std::string musicAudioResynthStatusText() override;
    void musicApplyMasterState(bool active, double masterVolume, double melodyVolume,
                               double melodyPitch) override;
    bool isMelodyTimerRunning() const override;
    void refreshTrackDurations(std::vector<TrackDurationJob> jobs) override;
    void addMusicFiles(const std::vector<std::filesystem::path>& files) override;
    void importSoundFont(const std::filesystem::path& file) override;
    LooperStatus looperStatus() const override;
    void looperSetRecording(bool recording) override;
    void looperSetPlaying(bool playing) override;
    void looperSetQuantize(bool quantize) override;
    void looperLoadPreset(std::int64_t preset) override;
    void looperUndo() override;
    void looperClear() override;
    void checkForUpdates() override;
    void refreshCatalog(std::function<void()> done) override;
    void refreshCatalogStatusText() override;
    std::vector<RemoteCatalogEntry> upcomingCatalogEntries() const override;
    std::string catalogStatusText() const override;
    bool automaticUpdateChecks() const override;
    void setAutomaticUpdateChecks(bool enabled) override;
    bool crashReportingEnabled() const override;
    void setCrashReportingEnabled(bool enabled) override;
    void openLogsFolder() override;
    void updateKitStrings() override;
    void openPanel(OpenPanelKind kind,
                   std::function<void(std::vector<std::filesystem::path>)> chosen) override;

private:
    // A display's choice is shown: stages and the library rebuilt, the state published.
    void showDisplayChoice();
    std::unique_ptr<DesktopPointer> makeDesktopPointer();
    std::unique_ptr<FocusTimer> makeFocusTimer();
    void showFocusBadgeOnEveryStage(const std::string& badge);
    void celebrateFocusCompletion();
    LaunchAtLoginController& loginItem() const;
};
