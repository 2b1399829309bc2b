#pragma once

#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SignalSource;

// One run of the engine from its launch to its quit: the process's arguments, the launch's and the
// quit's steps as they ran, the theme packs asked for before the launch had finished, the housekeeping
// timer of the run and the signals that ask for the clean quit. Main thread.
class EngineLifecycle final {
public:
    // `launchArguments`: the process's arguments; empty: the application's own, read at the launch.
    // `launchUptime`: the system uptime at the engine's creation.
    EngineLifecycle(std::vector<std::string> launchArguments, double launchUptime);
    ~EngineLifecycle();
    EngineLifecycle(const EngineLifecycle&) = delete;
    EngineLifecycle& operator=(const EngineLifecycle&) = delete;

    // --- The launch ---
    // Starts the launch; false when it has run or is running already. Reads the application's
    // arguments when none were given.
    bool beginLaunch();
    // The launch reached the step `name`.
    void launchStep(const char* name);
    // The launch has finished: theme packs asked for from now on open at once.
    void finishLaunch();
    bool hasFinishedLaunching() const { return hasFinishedLaunching_; }
    // The launch's steps by name, in the order they ran.
    const std::vector<std::string>& launchSteps() const { return launchSteps_; }
    // The process's arguments as the launch reads them.
    const std::vector<std::string>& launchArguments() const { return launchArguments_; }
    // The system uptime at the engine's creation.
    double appLaunchUptime() const { return appLaunchUptime_; }

    // --- Opened files ---
    // The theme packs among `urls` to open now: all of them once the launch has finished; before, they
    // wait for its end and none is returned. Other files are ignored.
    std::vector<std::filesystem::path> takeOpenedFiles(const std::vector<std::filesystem::path>& urls);
    // The packs that wait for the launch's end, in the order they were asked for.
    const std::vector<std::filesystem::path>& pendingOpenCartridgeURLs() const {
        return pendingOpenCartridgeURLs_;
    }
    // Hands over the packs that waited; none wait afterwards.
    std::vector<std::filesystem::path> takePendingCartridges();

    // --- The run ---
    // Calls `tick` every 1.6 s on the main thread until the quit stops it.
    void startHousekeeping(std::function<void()> tick);
    void stopHousekeeping();
    // The running housekeeping timer; null before the launch and after the quit.
    const QTimer* housekeepingTimer() const { return housekeepingTimer_.get(); }
    // SIGTERM, SIGINT and SIGHUP call `quit` on the main thread; false when they do so already.
    bool installQuitSignals(const std::function<void()>& quit);

    // --- The quit ---
    // The quit reached the step `name`.
    void quitStep(const char* name);
    // The quit's steps by name, in the order they ran.
    const std::vector<std::string>& quitSteps() const { return quitSteps_; }

private:
    const double appLaunchUptime_;
    std::vector<std::string> launchArguments_;
    std::vector<std::string> launchSteps_;
    std::vector<std::string> quitSteps_;
    bool hasFinishedLaunching_ = false;
    std::vector<std::filesystem::path> pendingOpenCartridgeURLs_;
    std::unique_ptr<QTimer> housekeepingTimer_;
    std::unique_ptr<SignalSource> sigTermSource_;
    std::unique_ptr<SignalSource> sigIntSource_;
    std::unique_ptr<SignalSource> sigHupSource_;
};
