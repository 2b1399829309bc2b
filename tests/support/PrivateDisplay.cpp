#include "tests/support/PrivateDisplay.h"

#include "shared/stage/MetalSharedResources.h"
#include "tests/engine/DesktopTestWindows.h"
#include "tests/engine/PrivateSessionBus.h"
#include "tests/stage/PrivateXServer.h"

#include <cstdlib>

namespace testsupport {

struct PrivateDisplay::Services {
    explicit Services(const std::string& screen) : server(screen) {}
    stagetest::PrivateXServer server;
    std::unique_ptr<desktop_test::WindowManager> windowManager;
    std::unique_ptr<shell_test::PrivateSessionBus> bus;
};

PrivateDisplay::PrivateDisplay(const PrivateDisplayOptions& options)
    : services_(std::make_unique<Services>(options.screen)) {
    if (services_->server.display().empty()) {
        failure_ = "Xvfb could not be started";
        return;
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

PrivateDisplay::~PrivateDisplay() = default;

const std::string& PrivateDisplay::display() const {
    return services_->server.display();
}

} // namespace testsupport
