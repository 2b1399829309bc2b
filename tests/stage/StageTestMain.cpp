#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "StageTestSupport.h"
#include "platform/HeifImageFormat.h"
#include "shared/stage/MetalSharedResources.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (at build time) needs no display.
    std::unique_ptr<QGuiApplication> app;
    if (!::testing::GTEST_FLAG(list_tests)) {
        MetalSharedResources::configureProcess();
        // As the programs read photos.
        platform::useHeifImageFormat();
        app = std::make_unique<QGuiApplication>(argc, argv);
        if (MetalSharedResources* gpu = MetalSharedResources::shared()) {
            gpu->trialFrameTimeoutMs = stagetest::kTestTrialFrameBudgetMs;
        }
    }
    const int result = RUN_ALL_TESTS();
    // Closing the X connection at exit makes Mesa's llvmpipe join its rasterizer threads, and under
    // load that join has been seen to hang with the threads waiting on each other. The tests are
    // done and their output written, so the process ends without tearing the display down.
    std::fflush(nullptr);
    std::_Exit(result);
}
