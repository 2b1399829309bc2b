/*
 * Runs a test program's tests with the display made before the Qt application and destroyed after
 * it, so Qt never outlives its X server.
 */
#include "tests/support/PrivateDisplay.h"

#include <QApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdio>

namespace testsupport {

int runTestsOnPrivateDisplay(int argc, char** argv, const PrivateDisplayOptions& options,
                             TestApplication application) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    PrivateDisplay display(options);
    if (!display.failure().empty()) {
        std::fprintf(stderr, "%s\n", display.failure().c_str());
        return 1;
    }
    switch (application) {
    case TestApplication::none:
        return RUN_ALL_TESTS();
    case TestApplication::gui: {
        QGuiApplication app(argc, argv);
        return RUN_ALL_TESTS();
    }
    case TestApplication::widgets: {
        QApplication app(argc, argv);
        // Tests share one application, so a test closing its last window must not make it quit for
        // the tests that follow.
        app.setQuitOnLastWindowClosed(false);
        return RUN_ALL_TESTS();
    }
    }
    return 1;
}

} // namespace testsupport
