#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

// The shell's menus and tray need a widgets application on the test's X server.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> app;
    if (!::testing::GTEST_FLAG(list_tests)) {
        app = std::make_unique<QApplication>(argc, argv);
        app->setQuitOnLastWindowClosed(false);
    }
    return RUN_ALL_TESTS();
}
