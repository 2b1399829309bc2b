#include "tests/support/SwaySession.h"

#include "shared/stage/MetalSharedResources.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

namespace test_support {

namespace {

std::string globalFailure;
SwaySession* globalSway = nullptr;

} // namespace

int runTestsOnSwaySession(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    SessionUser user;
    SwaySession sway(user, {}, SwaySession::Outputs::comeAndGo);
    if (!sway.failure().empty()) {
        globalFailure = sway.failure();
        std::fprintf(stderr, "%s\n", globalFailure.c_str());
        return SwaySession::installed() ? 1 : RUN_ALL_TESTS();
    }
    globalSway = &sway;
    enterWaylandSession(sway.waylandSocket());
    MetalSharedResources::configureProcess();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const int status = RUN_ALL_TESTS();
    globalSway = nullptr;
    return status;
}

const std::string& swaySessionFailure() {
    return globalFailure;
}

SwaySession* swaySession() {
    return globalSway;
}

} // namespace test_support
