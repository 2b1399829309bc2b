// The coverage rules as tables: which windows count, how a stage is classified, the five points.
#include "engine/StageCoverage.h"

#include <gtest/gtest.h>

namespace {

using platform::DesktopRect;
using platform::DesktopWindowInfo;

DesktopWindowInfo window(DesktopRect bounds, std::int64_t layer = 0, std::optional<std::int64_t> pid = 42,
                         std::optional<double> alpha = std::nullopt) {
    DesktopWindowInfo info;
    info.layer = layer;
    info.ownerPID = pid;
    info.alpha = alpha;
    info.bounds = bounds;
    return info;
}

constexpr std::int64_t ownPID = 7;
const DesktopRect stage{0, 0, 1000, 1000};

TEST(StageCoverage, OnlyLargeOpaqueNormalWindowsOfOtherProcessesCount) {
    struct Case {
        const char* what;
        DesktopWindowInfo info;
        bool counts;
    };
    DesktopWindowInfo noLayer = window({0, 0, 500, 500});
    noLayer.layer.reset();
    DesktopWindowInfo noBounds = window({0, 0, 500, 500});
    noBounds.bounds.reset();
    const std::vector<Case> cases = {
        {"normal window", window({0, 0, 500, 500}), true},
        {"exactly 240 x 180", window({0, 0, 240, 180}), true},
        {"239 wide", window({0, 0, 239, 500}), false},
        {"179 high", window({0, 0, 500, 179}), false},
        {"alpha 0.8", window({0, 0, 500, 500}, 0, 42, 0.8), false},
        {"alpha 0.85", window({0, 0, 500, 500}, 0, 42, 0.85), true},
        {"the engine's own", window({0, 0, 500, 500}, 0, ownPID), false},
        {"no owner", window({0, 0, 500, 500}, 0, std::nullopt), true},
        {"floating layer", window({0, 0, 500, 500}, platform::floatingLayer), false},
        {"kept below", window({0, 0, 500, 500}, platform::belowLayer), false},
        {"no layer", noLayer, false},
        {"no bounds", noBounds, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(opaqueWindowRects({c.info}, ownPID).size(), c.counts ? 1u : 0u) << c.what;
    }
}

TEST(StageCoverage, ClassifiesByAreaAndByTheSampleGrid) {
    struct Case {
        const char* what;
        std::vector<DesktopRect> rects;
        StageCoverageFlags flags;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {false, false, false}},
        {"90 %", {{0, 0, 1000, 900}}, {true, false, true}},
        {"96 %", {{0, 0, 1000, 960}}, {true, true, true}},
        {"70 %", {{0, 0, 1000, 700}}, {false, false, true}},
        {"60 %", {{0, 0, 1000, 600}}, {false, false, false}},
        {"larger than the stage", {{-50, -50, 1100, 1100}}, {true, true, true}},
        {"beside the stage", {{1000, 0, 500, 1000}}, {false, false, false}},
        {"two halves side by side", {{0, 0, 500, 1000}, {500, 0, 500, 1000}}, {true, true, true}},
        // Together 6 of 8 columns of samples: 75 % of the grid, heavily but not plainly covered.
        {"two windows with a gap", {{0, 0, 437, 1000}, {563, 0, 437, 1000}}, {false, false, true}},
        // A sliver under 6 % takes no part in the grid.
        {"half and a sliver", {{0, 0, 500, 1000}, {500, 0, 50, 1000}}, {false, false, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classifyStageCoverage(c.rects, stage), c.flags) << c.what;
    }
    // A visible frame of area 1 or less is never covered.
    EXPECT_EQ(classifyStageCoverage({{0, 0, 10, 10}}, {0, 0, 1, 1}), StageCoverageFlags{});
}

TEST(StageCoverage, ThrottlesOnlyHeavyCoverageWhileAnotherApplicationIsInFront) {
    const std::vector<StageCoverageProbe> probes = {
        {0, stage}, {1, {1000, 0, 1000, 1000}}, {2, {0, 0, 1, 1}}};
    const std::vector<DesktopWindowInfo> windows = {window({0, 0, 1000, 700}), window({1000, 0, 1000, 900})};
    const StageCoverageResult front = computeStageCoverage(windows, ownPID, probes, true);
    EXPECT_EQ(front.throttle, (std::map<int, bool>{{0, true}, {1, false}, {2, false}}));
    EXPECT_EQ(front.covered, (std::map<int, bool>{{0, false}, {1, true}, {2, false}}));
    EXPECT_EQ(front.fullyCovered, (std::map<int, bool>{{0, false}, {1, false}, {2, false}}));
    const StageCoverageResult desktop = computeStageCoverage(windows, ownPID, probes, false);
    EXPECT_EQ(desktop.throttle, (std::map<int, bool>{{0, false}, {1, false}, {2, false}}));
}

TEST(StageCoverage, ConfirmsAtTheCentreAndFourInnerPoints) {
    const auto points = coverageConfirmationPoints({100, 50, 1000, 800});
    ASSERT_EQ(points.size(), 5u);
    EXPECT_DOUBLE_EQ(points[0].x, 600);
    EXPECT_DOUBLE_EQ(points[0].y, 450);
    for (const auto& p : points) {
        EXPECT_TRUE(p.x > 100 && p.x < 1100 && p.y > 50 && p.y < 850);
    }
    EXPECT_DOUBLE_EQ(points[1].x, 340);
    EXPECT_DOUBLE_EQ(points[4].y, 50 + 0.72 * 800);
}

TEST(StageCoverage, ConfirmsAVerdictByTheWindowsThatCoverTheDesktopAtItsFivePoints) {
    constexpr std::uint32_t stageWindow = 90;
    constexpr std::uint32_t stageClient = 91;
    const std::vector<std::uint32_t> stageWindows = {stageWindow, stageClient};
    using platform::DesktopWindowAtPoint;
    struct Hit {
        DesktopWindowAtPoint hit;
        std::optional<std::int64_t> layer;
    };
    const Hit normal{{10, 11}, platform::normalLayer};
    const Hit floating{{12, 12}, platform::floatingLayer};
    const Hit below{{13, 13}, platform::belowLayer};
    const Hit stageItself{{stageWindow, stageWindow}, platform::desktopLayer};
    const Hit stageAsClient{{14, stageClient}, platform::normalLayer};
    const Hit noWindow{{0, 0}, std::nullopt};
    const Hit noLayer{{15, 15}, std::nullopt};
    struct Case {
        const char* what;
        std::vector<Hit> atPoints; // what the five points show
        int hits;
    };
    const std::vector<Case> cases = {
        {"a normal window everywhere", {normal, normal, normal, normal, normal}, 5},
        {"a floating window counts", {floating, normal, normal, floating, normal}, 5},
        {"a window kept below does not", {below, below, normal, normal, normal}, 3},
        {"the stage itself does not", {stageItself, stageAsClient, normal, normal, normal}, 3},
        {"nothing there, or no layer read", {noWindow, noLayer, normal, noWindow, noLayer}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stage 0's verdict is to confirm and stage 1 has none: only stage 0's points are read.
        const std::vector<StageCoverageProbe> probes = {{0, stage}, {1, {1000, 0, 1000, 1000}}};
        StageCoverageResult result;
        result.covered = {{0, true}, {1, false}};
        result.fullyCovered = {{0, true}, {1, false}};
        result.throttle = {{0, false}, {1, false}};
        std::vector<platform::DesktopPoint> asked;
        confirmStageCoverage(
            result, probes, stageWindows, [&](const std::vector<platform::DesktopPoint>& points) {
                asked = points;
                std::vector<platform::WindowAtPointAnswer> answers;
                for (std::size_t i = 0; i < points.size(); ++i) {
                    answers.push_back({points[i], {}, c.atPoints[i].hit, c.atPoints[i].layer});
                }
                return std::optional(answers);
            });
        const auto points = coverageConfirmationPoints(stage);
        ASSERT_EQ(asked.size(), points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(asked[i].x, points[i].x);
            EXPECT_EQ(asked[i].y, points[i].y);
        }
        EXPECT_EQ(result.confirmingHits, (std::map<int, int>{{0, c.hits}}));
        // The layers of the other windows found are kept, never a stage's.
        for (const auto& [window, layer] : result.windowLayers) {
            EXPECT_NE(window, stageWindow);
            EXPECT_NE(window, 14u);
        }
    }

    // What lies at the points can't be read, or not for every point: no hits, so nothing is confirmed.
    for (const bool unreadable : {false, true}) {
        SCOPED_TRACE(unreadable ? "no answer" : "too few answers");
        StageCoverageResult result;
        result.throttle = {{0, true}};
        confirmStageCoverage(result, {{0, stage}}, stageWindows,
                             [&](const std::vector<platform::DesktopPoint>& points)
                                 -> std::optional<std::vector<platform::WindowAtPointAnswer>> {
                                 if (unreadable) {
                                     return std::nullopt;
                                 }
                                 return std::vector<platform::WindowAtPointAnswer>(
                                     points.size() - 1, {points.front(), {}, normal.hit, normal.layer});
                             });
        EXPECT_EQ(result.confirmingHits, (std::map<int, int>{{0, 0}}));
    }
}

} // namespace
