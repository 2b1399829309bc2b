#include "engine/WallpaperWatchdog.h"

#include "engine/SignalSources.h"
#include "engine/WallpaperSessionGuard.h"
#include "platform/Files.h"
#include "platform/KWinCoverage.h"
#include "shared/kit/AppBundle.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A desktop busy for seconds (Plasma's shell while it loads or repaints) may not take the pictures
// back at the first try; the session stays open then, and the restore is tried again.
constexpr int kRestoreAttempts = 4;
constexpr std::chrono::seconds kRestoreRetryPause{2};

void restoreForEndedEngine(pid_t parent, std::optional<std::uint64_t> parentStart) {
    WallpaperSessionGuard& guard = WallpaperSessionGuard::shared();
    for (int attempt = 1; attempt <= kRestoreAttempts; ++attempt) {
        if (guard.restoreOriginalWallpapers(true, true, parent, parentStart) ||
            !WallpaperSessionGuard::isRegularFile(guard.sessionFlagFile())) {
            return;
        }
        if (attempt < kRestoreAttempts) {
            std::this_thread::sleep_for(kRestoreRetryPause);
        }
    }
}

} // namespace

WatchdogArguments parseWatchdogArguments(const std::vector<std::string>& arguments) {
    const auto option = std::find(arguments.begin(), arguments.end(), kWatchdogOption);
    if (option == arguments.end()) {
        return {WatchdogArgumentsKind::absent, 0};
    }
    const WatchdogArguments invalid{WatchdogArgumentsKind::invalid, 0};
    if (option + 1 == arguments.end() || (option + 1)->empty()) {
        return invalid;
    }
    std::string_view text = *(option + 1);
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-' || text.front() == '+') {
            return invalid;
        }
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 1) {
        return invalid;
    }
    return {WatchdogArgumentsKind::processId, static_cast<pid_t>(value)};
}

// ---------------------------------------------------------------------------------------------------
// Watching the parent

ParentWatchBox watchParentProcess(pid_t pid, int delayMs, QObject* context,
                                  std::function<void()> exitAction) {
    auto handled = std::make_shared<bool>(false);
    auto box = std::make_shared<std::unique_ptr<platform::ProcessExitWatch>>();
    const auto onExit = [handled, box, context, delayMs, exitAction] {
        NimbrelCoordinatorLogic::handleParentExit(handled, box, context, delayMs, exitAction);
    };
    *box = platform::ProcessExitWatch::open(pid);
    if (!*box) {
        // Gone already (or, on a kernel without pidfds, not watchable: then the exit is polled for).
        if (errno == ESRCH) {
            QTimer::singleShot(0, context, onExit);
        } else {
            auto* poll = new QTimer(context);
            QObject::connect(poll, &QTimer::timeout, context, [poll, pid, onExit] {
                if (platform::processGone(pid)) {
                    poll->deleteLater();
                    onExit();
                }
            });
            poll->start(100);
        }
        return box;
    }
    QObject::connect((*box)->notifier(), &QSocketNotifier::activated, context, onExit);
    // The parent may have ended between the first look and the watch.
    if (platform::processGone(pid)) {
        QTimer::singleShot(0, context, onExit);
    }
    return box;
}

namespace NimbrelCoordinatorLogic {

void handleParentExit(const std::shared_ptr<bool>& parentExitHandled, const ParentWatchBox& box,
                      QObject* context, int delayMs, std::function<void()> exitAction) {
    if (*parentExitHandled) {
        return;
    }
    *parentExitHandled = true;
    if (box && *box) {
        // The watch may be the sender of this call: it is dropped once the call has returned.
        std::shared_ptr<platform::ProcessExitWatch> watch(box->release());
        watch->notifier()->setEnabled(false);
        QTimer::singleShot(0, context, [watch] {});
    }
    QTimer::singleShot(std::max(delayMs, 0), context, std::move(exitAction));
}

void handleWatchdogSigterm(const std::shared_ptr<bool>& finished, const std::shared_ptr<bool>& sigtermHandled,
                           QObject* context, int graceMs, pid_t pid, std::optional<std::uint64_t> startTime,
                           std::function<void(bool)> finalAction) {
    if (*finished || *sigtermHandled) {
        return;
    }
    *sigtermHandled = true;
    QTimer::singleShot(std::max(graceMs, 50), context, [finished, pid, startTime, finalAction] {
        if (*finished) {
            return;
        }
        finalAction(!WallpaperSessionGuard::processAlive({pid, startTime}));
    });
}

} // namespace NimbrelCoordinatorLogic

// ---------------------------------------------------------------------------------------------------
// Watchdog mode

int runWallpaperWatchdog(int argc, char** argv, pid_t parent, WatchdogTimings timings) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::signal(signal, SIG_IGN);
    }
    QCoreApplication app(argc, argv);
    // Read while the engine runs, so that an engine that later takes over its pid is told apart.
    const auto parentStart = WallpaperSessionGuard::processStartTime(parent);

    auto finished = std::make_shared<bool>(false);
    auto sigtermHandled = std::make_shared<bool>(false);
    struct MonitorSession {
        ParentWatchBox procSource;
        std::unique_ptr<SignalSource> sigTermSource;
    };
    auto session = std::make_shared<MonitorSession>();

    const std::function<void(bool)> finalStep = [finished, session, parent, parentStart](bool parentGone) {
        if (*finished) {
            return;
        }
        *finished = true;
        if (session->procSource) {
            session->procSource->reset();
        }
        session->procSource.reset();
        session->sigTermSource.reset();
        // Nothing may end the watchdog half-way through the restore.
        ::signal(SIGTERM, SIG_IGN);
        if (parentGone) {
            restoreForEndedEngine(parent, parentStart);
            // A killed engine's KWin script would go on watching windows for nobody.
            platform::KWinCoverage::unloadLeftOver();
        }
        QCoreApplication::exit(0);
    };

    // SIGTERM is taken before the engine is watched: until then it is ignored, and one that came
    // between the two would be lost.
    session->sigTermSource = SignalSource::create(SIGTERM, [finished, sigtermHandled, &app, timings, parent,
                                                            parentStart, finalStep] {
        NimbrelCoordinatorLogic::handleWatchdogSigterm(finished, sigtermHandled, &app, timings.sigtermGraceMs,
                                                       parent, parentStart, finalStep);
    });
    session->procSource =
        watchParentProcess(parent, timings.parentExitDelayMs, &app, [finalStep] { finalStep(true); });
    app.exec();
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// The engine's child

std::optional<WallpaperWatchdogChild> WallpaperWatchdogChild::start() {
    const AppBundle& bundle = AppBundle::main();
    if (bundle.resourcesDirectory.empty() ||
        !WallpaperSessionGuard::isRegularFile(bundle.resourcesDirectory / "Info.json")) {
        return std::nullopt;
    }
    // Only the engine itself has a watchdog mode (a test program that uses the delegate has none).
    const std::string executable = platform::executablePath().string();
    if (platform::executablePath().filename() != "Nimbrel" || ::access(executable.c_str(), X_OK) != 0) {
        return std::nullopt;
    }
    const auto pid =
        spawnWithDefaultSignals(executable, {executable, kWatchdogOption, std::to_string(::getpid())});
    if (!pid) {
        return std::nullopt;
    }
    return WallpaperWatchdogChild(*pid);
}

void WallpaperWatchdogChild::kill() {
    if (pid_ <= 1) {
        return;
    }
    if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_ = 0;
}
