#pragma once

// The build's engine as installed, for benchmarks that watch the whole process: its CPU time from
// /proc, and its stages' frames as its state tells them to a studio opened for a moment.

#include "bench/support/BenchEngine.h"
#include "platform/NotificationsDBus.h"
#include "shared/link/CommandChannel.h"
#include "shared/link/StateChannel.h"
#include "tests/support/EngineProcess.h"

#include <QProcess>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace benchengine {

inline double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The user and system CPU seconds of process `pid` (all its threads, its children not counted);
// negative when unreadable.
inline double processCpuSeconds(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    // Fields 3 to 13 come before utime (14) and stime (15).
    for (int i = 3; i <= 13 && fields >> field; ++i) {
    }
    unsigned long long user = 0, system = 0;
    if (!(fields >> user >> system)) {
        return -1;
    }
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

class InstalledEngine {
public:
    InstalledEngine() : center_(platform::makeDBusNotificationCenter()) {
        if (center_) {
            center_->observe(kStudioIPCStateNotification, [this](const platform::NotificationUserInfo& info) {
                if (auto snapshot = decodeStateNotification(info)) {
                    latest_ = std::move(snapshot);
                    latestAt_ = monotonicSeconds();
                }
            });
        }
    }
    ~InstalledEngine() { quit(); }
    InstalledEngine(const InstalledEngine&) = delete;
    InstalledEngine& operator=(const InstalledEngine&) = delete;

    // Empty once the engine runs; why not otherwise.
    std::string start() {
        if (!center_) {
            return "no session bus";
        }
        return startEngine(engine_);
    }

    // Asks the engine to quit and waits for it.
    void quit() {
        if (center_) {
            quitEngine(engine_, *center_);
        }
    }

    // The engine's state with its stages' frames, read through a studio opened for it and closed
    // again; none when no state with frames came.
    std::optional<StudioStateSnapshot> frameReading() {
        using namespace std::chrono_literals;
        latest_.reset();
        send(named("openStudio"));
        const bool read = pumpUntil(
            [&] {
                send(named("requestState"));
                return pumpUntil([&] { return latest_ && latest_->stageFramesSubmitted; }, 200ms);
            },
            60s);
        closeStudio();
        return read ? latest_ : std::nullopt;
    }
    double readingTime() const { return latestAt_; }
    qint64 pid() const { return engine_.processId(); }
    // Whether the engine's thread that links the scene's tile programs off the frame path still runs
    // (it ends once nothing is left to link).
    bool linking() const {
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(
                 "/proc/" + std::to_string(engine_.processId()) + "/task", error)) {
            if (test_support::readFile(task.path() / "comm") == "nimbrel-links\n") {
                return true;
            }
        }
        return false;
    }
    // Waits until the tile programs are linked (on a busy machine, without the driver's shader cache
    // of an earlier run, that takes minutes): the linking thread starts with the stage's first frames
    // and may start again for a set asked for later, so linking is over once it has not run for a few
    // seconds on end. How long it went on.
    double waitUntilLinked() {
        using namespace std::chrono_literals;
        const double start = monotonicSeconds();
        double last = start;
        pumpUntil(
            [&] {
                const double now = monotonicSeconds();
                if (linking()) {
                    last = now;
                }
                return now - last > 5;
            },
            600s);
        return last - start;
    }

private:
    void send(const StudioIPCCommand& command) {
        sendCommand(*center_, command);
        center_->flush();
    }
    void closeStudio() {
        using namespace std::chrono_literals;
        const std::vector<long> studios = test_support::childrenNamed(engine_.processId(), "NimbrelStudio");
        for (long studio : studios) {
            ::kill(static_cast<pid_t>(studio), SIGTERM);
        }
        for (long studio : studios) {
            pumpUntil([&] { return test_support::processEnded(studio); }, 30s);
        }
    }

    std::unique_ptr<platform::NotificationCenter> center_;
    QProcess engine_;
    std::optional<StudioStateSnapshot> latest_;
    double latestAt_ = 0;
};

} // namespace benchengine
