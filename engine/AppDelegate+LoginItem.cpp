#include "engine/AppDelegate.h"

#include "platform/DesktopSession.h"
#include "platform/Folders.h"
#include "platform/ServiceWorker.h"
#include "shared/kit/AppLogger.h"
#include "shared/kit/LaunchAtLoginController.h"

#include <system_error>

// Opening the engine at login: the kit's autostart entry, and the launch-agent file of former
// versions, which also counts as on until a change removes it. Both are read from disk at the
// launch, when the status menu opens and after a change; the menu and the snapshots use what was read.

namespace fs = std::filesystem;

namespace {

fs::path legacyLaunchAgentFile() {
    return platform::homeDirectory() / "Library" / "LaunchAgents" / "com.nimbrel.studio.autolaunch.plist";
}

} // namespace

LaunchAtLoginController& AppDelegate::loginItem() const {
    return environment.loginItem ? *environment.loginItem : LaunchAtLoginController::shared();
}

bool AppDelegate::isLaunchAtLoginEnabled() const {
    return loginItem().isEnabled() || legacyLaunchAgentPresent;
}

void AppDelegate::refreshLaunchAtLoginState() {
    loginItem().refreshStatus();
    std::error_code error;
    legacyLaunchAgentPresent = fs::exists(fs::symlink_status(legacyLaunchAgentFile(), error));
}

bool AppDelegate::setLaunchAtLogin(bool enabled) {
    std::error_code error;
    fs::remove(legacyLaunchAgentFile(), error);
    const bool on = loginItem().setEnabled(enabled);
    refreshLaunchAtLoginState();
    return on;
}

namespace {

std::filesystem::path gnomeShellExtensionSource(const std::optional<std::filesystem::path>& resources) {
    return resources.value_or(std::filesystem::path()) / "gnome-shell" / platform::kGnomeShellExtensionUuid;
}

} // namespace

void AppDelegate::refreshGnomeShellExtension() {
    if (environment.stageSurface != platform::StageSurface::gnomeShellExtension) {
        return;
    }
    platform::ServiceWorker::of(platform::DesktopService::shell)
        .post([source = gnomeShellExtensionSource(resourcesURL)] {
            if (!platform::refreshGnomeShellExtension(source)) {
                AppLogger::error("The GNOME Shell extension could not be updated");
            }
        });
}

void AppDelegate::setGnomeShellExtension(bool on) {
    const std::filesystem::path source = gnomeShellExtensionSource(resourcesURL);
    platform::ServiceWorker::of(platform::DesktopService::shell).post([source, on] {
        if (!platform::setGnomeShellExtensionEnabled(source, on)) {
            AppLogger::error(on ? "The GNOME Shell extension could not be installed and enabled"
                                : "The GNOME Shell extension could not be disabled");
        }
    });
}

void AppDelegate::toggleLaunchAtLoginMenuAction() {
    setLaunchAtLogin(!isLaunchAtLoginEnabled());
    refreshStatusMenuState();
    publishStateIfStudioRunning();
}
