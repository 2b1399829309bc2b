#pragma once

#include <QObject>
#include <QProcess>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

// The studio child process: where it is started from, the start that waits for the state's disk copy,
// the running child, and its ending. Main thread.
class StudioProcess final : public QObject {
public:
    // `executableOverride`: where the studio is started from; none: beside the engine's executable.
    explicit StudioProcess(std::optional<std::filesystem::path> executableOverride);
    ~StudioProcess() override;
    StudioProcess(const StudioProcess&) = delete;
    StudioProcess& operator=(const StudioProcess&) = delete;

    // The studio's executable: the override, else "NimbrelStudio" beside the engine's; empty when the
    // engine's own is unknown.
    std::filesystem::path executableURL() const;
    bool isRunning() const;
    // The child, running or ended; null before the first start and after a start that failed.
    const QProcess* child() const { return studioHelperProcess_.get(); }

    // A start waits for the disk copy of the state to be written.
    bool isLaunchPending() const { return studioLaunchPending_; }
    void setLaunchPending() { studioLaunchPending_ = true; }
    // The start that waited is not made.
    void cancelPendingLaunch() { studioLaunchPending_ = false; }
    // Ends the wait and starts `executable` without waiting for it, given `--parent-pid` and with `pond`
    // `--open-pond`; Qt's signals tell its start or failure, and a child that failed to start is let
    // go. False, with nothing started, while a child runs.
    bool start(const std::filesystem::path& executable, bool pond);

    // Terminates a running child now, or `delayMs` later when it still runs then.
    void terminate();
    void terminateAfter(int delayMs);
    // Calls `ended` once the child has ended, at once when none runs. A child still running after a grace
    // is killed, and `ended` is called after the kill's wait in any case.
    void whenEnded(std::function<void()> ended);

private:
    const std::optional<std::filesystem::path> studioExecutableOverride_;
    std::unique_ptr<QProcess> studioHelperProcess_;
    bool studioLaunchPending_ = false;
};
