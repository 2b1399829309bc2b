#include "platform/HeifImageFormat.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

// The shell's tests run with a widgets application (the main menu is a menu bar) on the test's X server.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // As the studio program reads photos.
    platform::useHeifImageFormat();
    std::unique_ptr<QApplication> app;
    if (!::testing::GTEST_FLAG(list_tests)) {
        app = std::make_unique<QApplication>(argc, argv);
    }
    return RUN_ALL_TESTS();
}
