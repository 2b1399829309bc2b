#include "engine/StageSet.h"

#include <gtest/gtest.h>

// A coverage query runs one at a time, and a new one may start once the last has ended.
TEST(StageSetCoverage, OneQueryAtATime) {
    StageSet stages;
    EXPECT_FALSE(stages.isEvaluatingWindowCoverage());
    EXPECT_EQ(stages.lastCoverageEvalUptime(), 0);
    ASSERT_TRUE(stages.beginCoverageEvaluation(10));
    EXPECT_TRUE(stages.isEvaluatingWindowCoverage());
    EXPECT_FALSE(stages.beginCoverageEvaluation(11)) << "a second query while one is under way";
    EXPECT_EQ(stages.lastCoverageEvalUptime(), 10) << "the refused query leaves the first one's time";
    stages.endCoverageEvaluation();
    EXPECT_FALSE(stages.isEvaluatingWindowCoverage());
    ASSERT_TRUE(stages.beginCoverageEvaluation(12));
    EXPECT_EQ(stages.lastCoverageEvalUptime(), 12);
}

// The answer of the last point test holds for 0.12 s within 6 points of it.
TEST(StageSetHitTests, ThePointAnswerHoldsBrieflyAndNearby) {
    struct Case {
        const char* what;
        platform::DesktopPoint point;
        double uptime;
        std::optional<bool> answer;
    };
    const std::vector<Case> cases = {
        {"the same point at once", {100, 100}, 5.0, true},
        {"5 points away, 0.1 s later", {103, 104}, 5.1, true},
        {"6 points away", {106, 100}, 5.0, std::nullopt},
        {"0.12 s later", {100, 100}, 5.12, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StageSet stages;
        EXPECT_FALSE(stages.recentPointCoverage(c.point, c.uptime)) << "nothing known before a test";
        stages.rememberPointCoverage({100, 100}, 5.0, true);
        EXPECT_EQ(stages.recentPointCoverage(c.point, c.uptime), c.answer);
        stages.forgetPointCoverage();
        EXPECT_FALSE(stages.recentPointCoverage({100, 100}, 5.0)) << "forgotten";
    }
}

// Window layers are cached until the windows change, the cache emptied before it grows past 512.
TEST(StageSetHitTests, WindowLayersAreCachedWithinALimit) {
    StageSet stages;
    EXPECT_FALSE(stages.hasCachedWindowLayers());
    for (std::int64_t id = 1; id <= 513; ++id) {
        stages.cacheWindowLayer(id, id % 2 == 0 ? 0 : -1);
    }
    EXPECT_EQ(stages.cachedWindowLayer(2), 0);
    EXPECT_EQ(stages.cachedWindowLayer(513), -1);
    EXPECT_FALSE(stages.cachedWindowLayer(514));
    // A 514th window empties the cache first.
    stages.cacheWindowLayer(514, 3);
    EXPECT_FALSE(stages.cachedWindowLayer(2));
    EXPECT_EQ(stages.cachedWindowLayer(514), 3);

    stages.rememberPointCoverage({1, 1}, 1.0, false);
    stages.forgetHitTests();
    EXPECT_FALSE(stages.hasCachedWindowLayers());
    EXPECT_FALSE(stages.recentPointCoverage({1, 1}, 1.0));
}

// The stage under the pointer is remembered by its screen's index until its "leave".
TEST(StageSetPointer, ActiveStageIndex) {
    StageSet stages;
    EXPECT_FALSE(stages.activeDesktopStageIndex());
    stages.setActiveDesktopStageIndex(1);
    EXPECT_EQ(stages.activeDesktopStageIndex(), 1);
    EXPECT_EQ(stages.stageShowingScreen(1), nullptr) << "no stage shows it";
    stages.setActiveDesktopStageIndex(std::nullopt);
    EXPECT_FALSE(stages.activeDesktopStageIndex());
}
