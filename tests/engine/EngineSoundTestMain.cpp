#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

// The sound objects' timers run on an event loop; no window or bus is needed.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QCoreApplication> app;
    if (!::testing::GTEST_FLAG(list_tests)) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    return RUN_ALL_TESTS();
}
