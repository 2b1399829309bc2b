#pragma once

#include <functional>
#include <string>

// The application's updater. No update framework runs on this platform, so the updater never becomes
// active: every check goes to the fallback handler, which the engine sets to its own refresh of the
// catalogue and the update manifest (a newer version is offered by its download page; nothing is
// downloaded or run). The automatic-update settings are kept here.
//
// Main thread only.
class AppUpdater {
public:
    static AppUpdater& shared();

    // Would start the update framework; there is none here, so it never becomes active.
    void start();
    // Runs the fallback handler; without one nothing happens (the kit shows no windows of its own).
    void checkForUpdates();

    bool isUpdateFrameworkActive() const { return false; }
    bool canCheckForUpdates() const { return false; }
    bool isCheckingForUpdates() const { return false; }
    const std::string& lastStatusMessage() const { return lastStatusMessage_; }

    bool automaticallyChecksForUpdates() const { return offlineChecks_; }
    void setAutomaticallyChecksForUpdates(bool value);
    bool automaticallyDownloadsUpdates() const { return offlineDownloads_; }
    void setAutomaticallyDownloadsUpdates(bool value);
    // The handler's answer; true without one.
    bool canRelaunchSafely() const { return !canRelaunchSafelyHandler || canRelaunchSafelyHandler(); }

    // Called after every change of a setting.
    std::function<void()> onSettingsChangeHandler;
    std::function<bool()> canRelaunchSafelyHandler;
    std::function<void(const std::string&)> onRelaunchDeferredHandler;
    std::function<void()> willRelaunchHandler;
    std::function<void(const std::string&)> onStatusChangeHandler;
    std::function<void()> fallbackCheckHandler;

private:
    AppUpdater() = default;
    std::string lastStatusMessage_;
    bool offlineChecks_ = true;
    bool offlineDownloads_ = false;
};
