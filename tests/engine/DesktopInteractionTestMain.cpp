// Desktop interaction tests run on an X server of their own with a real window manager (openbox), a
// session bus of their own for the stand-ins of the system's services, and a widgets application.
#include "DesktopTestWindows.h"
#include "PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "shared/stage/MetalSharedResources.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    stagetest::PrivateXServer server;
    if (server.display().empty()) {
        std::fprintf(stderr, "Xvfb could not be started\n");
        return 1;
    }
    ::setenv("DISPLAY", server.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    desktop_test::WindowManager windowManager;
    if (!windowManager.running()) {
        std::fprintf(stderr, "openbox could not be started\n");
        return 1;
    }
    shell_test::PrivateSessionBus bus;
    MetalSharedResources::configureProcess();
    int status = 0;
    {
        QApplication app(argc, argv);
        app.setQuitOnLastWindowClosed(false);
        status = RUN_ALL_TESTS();
    }
    return status;
}
