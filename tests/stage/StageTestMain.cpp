#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstring>
#include <memory>

#include "StageTestSupport.h"
#include "shared/stage/MetalSharedResources.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (at build time) needs no display.
    std::unique_ptr<QGuiApplication> app;
    if (!::testing::GTEST_FLAG(list_tests)) {
        MetalSharedResources::configureProcess();
        app = std::make_unique<QGuiApplication>(argc, argv);
        if (MetalSharedResources* gpu = MetalSharedResources::shared()) {
            gpu->trialFrameTimeoutMs = stagetest::kTestTrialFrameBudgetMs;
        }
    }
    return RUN_ALL_TESTS();
}
