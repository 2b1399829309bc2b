/*
 * Brings up the servers a test program runs against and points the process's environment at them.
 * The constructor works in stages: framebuffer folder, X server, environment variables, then the
 * optional window manager, session bus and share group. The first stage that fails leaves its text
 * in failure_ and skips the rest. What was started belongs to one Services object, so it lives
 * until the PrivateDisplay is destroyed, also after a failure.
 */
#include "tests/support/PrivateDisplay.h"

#include "shared/stage/MetalSharedResources.h"
#include "tests/engine/DesktopTestWindows.h"
#include "tests/engine/PrivateSessionBus.h"
#include "tests/stage/PrivateXServer.h"
#include "tests/support/XvfbFramebuffer.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace testsupport {

namespace {

// A new empty folder for the server's framebuffer file; empty when none could be made.
std::string makeFramebufferFolder() {
    std::error_code error;
    // mkdtemp() overwrites the X's in place, so pattern holds the real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path(error) / "nimbrel-fb-XXXXXX").string();
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

} // namespace

// Members are destroyed in reverse order: the bus, the window manager, then the X server the
// window manager depends on.
struct PrivateDisplay::Services {
    Services(const std::string& screen, std::string framebuffer)
        : framebufferDir(std::move(framebuffer)), server(screen, framebufferDir) {}
    ~Services() {
        if (!framebufferDir.empty()) {
            std::error_code error;
            std::filesystem::remove_all(framebufferDir, error);
        }
    }
    std::string framebufferDir;
    stagetest::PrivateXServer server;
    std::unique_ptr<desktop_test::WindowManager> windowManager;
    std::unique_ptr<shell_test::PrivateSessionBus> bus;
};

PrivateDisplay::PrivateDisplay(const PrivateDisplayOptions& options)
    : services_(std::make_unique<Services>(options.screen, options.framebufferFile ? makeFramebufferFolder()
                                                                                   : std::string())) {
    // An empty folder name is normal when no file was asked for, so only the option makes it a
    // failure.
    if (options.framebufferFile && services_->framebufferDir.empty()) {
        failure_ = "no folder for the framebuffer file";
        return;
    }
    if (services_->server.display().empty()) {
        failure_ = "Xvfb could not be started";
        return;
    }
    if (options.framebufferFile) {
        const std::string file = (std::filesystem::path(services_->framebufferDir) / "Xvfb_screen0").string();
        ::setenv(test_support::kXvfbFramebufferVariable, file.c_str(), 1);
    }
    ::setenv("DISPLAY", services_->server.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (options.windowManager) {
        services_->windowManager = std::make_unique<desktop_test::WindowManager>();
        if (!services_->windowManager->running()) {
            failure_ = "openbox could not be started";
            return;
        }
    }
    if (options.sessionBus) {
        services_->bus = std::make_unique<shell_test::PrivateSessionBus>();
        if (services_->bus->address().empty()) {
            failure_ = "dbus-daemon could not be started";
            return;
        }
    }
    if (options.gpuShareGroup) {
        MetalSharedResources::configureProcess();
    }
}

// Defined here because unique_ptr can delete Services only where that type is complete.
PrivateDisplay::~PrivateDisplay() = default;

const std::string& PrivateDisplay::display() const {
    return services_->server.display();
}

} // namespace testsupport
