#include "tests/stage/PrivateXServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// The programs these tests start run on an X server of the test's own, so that the keys the tests
// press reach the studio's window and no window of a test running beside them.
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
    return RUN_ALL_TESTS();
}
