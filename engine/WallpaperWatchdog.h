#pragma once

#include "platform/ProcessExitWatch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class QObject;

// The watchdog: a second copy of the engine, started with "--wallpaper-watchdog" and the engine's pid,
// that waits for the engine to end and then gives the user's desktop pictures back. It ignores SIGINT
// and SIGHUP; a SIGTERM gives the engine a grace period, after which the watchdog exits, restoring
// only when the engine is gone by then. It ends only through its final step, always with status 0.

inline constexpr const char* kWatchdogOption = "--wallpaper-watchdog";

enum class WatchdogArgumentsKind { absent = 1, invalid, processId };

struct WatchdogArguments {
    WatchdogArgumentsKind kind = WatchdogArgumentsKind::absent;
    pid_t pid = 0; // > 1 for processId
};

// The first "--wallpaper-watchdog" and the argument behind it (a decimal 32-bit integer with an
// optional sign, greater than 1). `arguments` holds the program path first.
WatchdogArguments parseWatchdogArguments(const std::vector<std::string>& arguments);

struct WatchdogTimings {
    int parentExitDelayMs = 180;
    int sigtermGraceMs = 5000;
};

// The box that holds a process-exit watch, shared between the watch's handler and its owner.
using ParentWatchBox = std::shared_ptr<std::unique_ptr<platform::ProcessExitWatch>>;

// Watches `pid`: when it ends, `exitAction` runs `delayMs` later on the main thread, once. When the
// process is gone already, that is scheduled at once and the box stays empty. Main thread.
ParentWatchBox watchParentProcess(pid_t pid, int delayMs, QObject* context, std::function<void()> exitAction);

namespace NimbrelCoordinatorLogic {

// The handler of the process-exit watch: once, drop the watch and run `exitAction` after max(delay, 0) ms.
void handleParentExit(const std::shared_ptr<bool>& parentExitHandled, const ParentWatchBox& box,
                      QObject* context, int delayMs, std::function<void()> exitAction);

// The watchdog's SIGTERM: once, and unless the final step has begun, after max(grace, 50) ms run
// `finalAction` with whether the engine is gone by then. `startTime` is the engine's start time as read
// while it ran (so that a process that took over its pid is not taken for it), when known.
void handleWatchdogSigterm(const std::shared_ptr<bool>& finished, const std::shared_ptr<bool>& sigtermHandled,
                           QObject* context, int graceMs, pid_t pid, std::optional<std::uint64_t> startTime,
                           std::function<void(bool parentGone)> finalAction);

} // namespace NimbrelCoordinatorLogic

// Runs the watchdog for `parent` in this process (a QCoreApplication is made here) and returns its
// exit status, 0.
int runWallpaperWatchdog(int argc, char** argv, pid_t parent, WatchdogTimings timings = {});

// The engine's side: the running watchdog child.
class WallpaperWatchdogChild final {
public:
    // Starts the engine's own executable in watchdog mode for this process, when the engine runs from
    // an installed tree (the build tree is one). None when it is not, or the start failed.
    static std::optional<WallpaperWatchdogChild> start();

    pid_t pid() const { return pid_; }
    // SIGKILL while it runs (so it can't restore a second time), then reaps it.
    void kill();

private:
    explicit WallpaperWatchdogChild(pid_t pid) : pid_(pid) {}
    pid_t pid_;
};
