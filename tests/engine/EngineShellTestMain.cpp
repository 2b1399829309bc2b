#include "PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

// The shell's menus and tray need a widgets application on the test's X server; its stand-ins for
// the desktop's services a session bus of their own.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<shell_test::PrivateSessionBus> bus;
    std::unique_ptr<QApplication> app;
    if (!::testing::GTEST_FLAG(list_tests)) {
        bus = std::make_unique<shell_test::PrivateSessionBus>();
        app = std::make_unique<QApplication>(argc, argv);
        app->setQuitOnLastWindowClosed(false);
    }
    return RUN_ALL_TESTS();
}
