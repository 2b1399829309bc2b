#include "engine/ProgramEntry.h"

#include "engine/AppDelegate.h"
#include "engine/DroppedFiles.h"
#include "engine/WatchdogEntry.h"
#include "platform/DesktopSession.h"
#include "platform/HeifImageFormat.h"
#include "platform/NotificationsDBus.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"
#include "shared/audio/AudioOutputSDL.h"
#include "shared/kit/AppLogger.h"
#include "shared/kit/Orvanta.h"
#include "shared/kit/SharedOrvantaConfig.h"
#include "shared/link/CommandChannel.h"
#include "shared/link/IPCFiles.h"
#include "shared/link/LinkNotices.h"
#include "shared/stage/MetalSharedResources.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

int engineInstanceLockFD = -1;

fs::path engineInstanceLockURL() {
    return ipcDirectoryURL() / "engine_instance.lock";
}

InstanceLockOutcome acquireSingleInstanceLock(const fs::path& lockURL) {
    return platform::acquireInstanceLock(lockURL);
}

bool takeInstanceLock(const InstanceLockOutcome& outcome) {
    if (outcome.kind == InstanceLockOutcome::Kind::acquired && engineInstanceLockFD < 0) {
        engineInstanceLockFD = outcome.descriptor;
    }
    return engineInstanceLockFD >= 0;
}

int forwardToRunningEngine(const std::vector<std::string>& arguments) {
    const bool wantsStudio = std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument == "--open-studio" || argument == "--open-prefs";
    });
    std::error_code noFolder;
    const std::vector<fs::path> files = openedFilesInArguments(arguments, fs::current_path(noFolder));
    if (!wantsStudio && files.empty()) {
        return 0;
    }
    int argc = 1;
    char name[] = "Nimbrel";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const auto center = platform::makeDBusNotificationCenter();
    if (!center) {
        return 0;
    }
    if (!files.empty()) {
        OpenFilesArguments open;
        for (const fs::path& file : files) {
            open.fileReferences.push_back(openedFileReference(file));
        }
        sendCommand(*center, makeStudioIPCCommand(open));
    }
    if (wantsStudio) {
        sendCommand(*center, makeStudioIPCCommand(StudioIPCAction::openStudio));
        postFocusRequest(*center, false);
    }
    // Let both messages leave the process before it ends.
    QEventLoop loop;
    QTimer::singleShot(25, &loop, &QEventLoop::quit);
    loop.exec();
    center->flush();
    return 0;
}

std::optional<std::string> graphicalSessionProblem(bool wayland) {
    if (wayland) {
        if (platform::waylandDisplayOpens()) {
            return std::nullopt;
        }
        const char* name = std::getenv("WAYLAND_DISPLAY");
        return "the Wayland display \"" + std::string(name != nullptr ? name : "") + "\" can't be opened";
    }
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (wayland && *wayland) {
            return std::string("this Wayland session offers no X server (XWayland) and DISPLAY is not set");
        }
        return std::string("no X display is set (DISPLAY is empty)");
    }
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed) {
        return "the X display \"" + std::string(display) + "\" can't be opened";
    }
    return std::nullopt;
}

std::string graphicalSessionMessage(const std::string& reason) {
    return "Nimbrel needs a graphical desktop session: " + reason;
}

void keepRunningUntilAskedToQuit() {
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setQuitLockEnabled(false);
}

namespace {

int runApplication(int argc, char** argv, const EngineProgramParts& parts) {
    platform::UserDefaults::setStandard(
        platform::UserDefaults::openApplication(platform::DefaultsDomain::engine));

    const platform::DesktopSessionFacts session = platform::readDesktopSession();
    const platform::StageSurface stageSurface = platform::chooseStageSurface(session);
    // The stages are the compositor's background surfaces where it offers them (Qt on its Wayland
    // platform, whose GL contexts draw into them), else X11 desktop windows (xcb, through Xwayland
    // inside a Wayland session). Where no surface of ours shows the scene (Plasma's wallpaper plugin,
    // GNOME Shell's extension, the desktop's still picture) no X window is needed: Xwayland where it
    // runs, else Wayland.
    const char* display = std::getenv("DISPLAY");
    const bool onWayland = stageSurface == platform::StageSurface::layerShell ||
                           (stageSurface != platform::StageSurface::x11Window && session.wayland &&
                            (display == nullptr || display[0] == '\0'));
    qputenv("QT_QPA_PLATFORM", onWayland ? "wayland" : "xcb");
    if (const auto problem = graphicalSessionProblem(onWayland)) {
        const std::string message = graphicalSessionMessage(*problem);
        std::fprintf(stderr, "%s\n", message.c_str());
        Orvanta::configure(buildSharedOrvantaConfig());
        AppLogger::error(message);
        AppLogger::shared().flushNow();
        return 1;
    }

    MetalSharedResources::configureProcess();
    // Photos the user picks may be HEIF files.
    platform::useHeifImageFormat();
    platform::chooseQtInputMethod();
    const std::unique_ptr<QCoreApplication> app = parts.makeApplication
                                                      ? parts.makeApplication(argc, argv)
                                                      : std::make_unique<QGuiApplication>(argc, argv);
    keepRunningUntilAskedToQuit();

    int status = 0;
    {
        EngineEnvironment environment;
        environment.stageSurface = stageSurface;
        environment.screens = platform::makeQtScreens();
        environment.notifications = platform::makeDBusNotificationCenter();
        environment.audioBackend = std::make_shared<AudioOutputSDLBackend>();
        environment.makeTray = parts.makeTray;
        AppDelegate delegate(std::move(environment));
        QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });

        status = QCoreApplication::exec();
        delegate.performQuitCleanup();
    }
    // The stages are gone with the delegate. The device goes too, with its context, surface and
    // render threads, while the display connection is still open: its end tears down the GL driver's
    // threads, which must find none of ours still drawing.
    MetalSharedResources::releaseShared();
    AppLogger::info("Engine stopped");
    AppLogger::shared().flushNow();
    return status;
}

} // namespace

int programEntry(int argc, char** argv, const EngineProgramParts& parts) {
    // Stages come and go with every display change, and the threads that draw them (the stages' own
    // and the GL driver's) would each take an allocator arena of their own that keeps what was freed
    // in it. One arena for the process lets malloc_trim give that memory back. Set before any thread
    // starts; a MALLOC_ARENA_MAX of the user's own holds.
    if (std::getenv("MALLOC_ARENA_MAX") == nullptr) {
        ::mallopt(M_ARENA_MAX, 1);
    }
    const std::vector<std::string> arguments(argv, argv + argc);

    // Watchdog mode first: nothing else runs in a watchdog process.
    if (const std::optional<int> status = watchdogEntry(arguments)) {
        return *status;
    }

    const InstanceLockOutcome lock = acquireSingleInstanceLock(engineInstanceLockURL());
    if (lock.kind == InstanceLockOutcome::Kind::busy) {
        return forwardToRunningEngine(arguments);
    }
    takeInstanceLock(lock);
    return runApplication(argc, argv, parts);
}
