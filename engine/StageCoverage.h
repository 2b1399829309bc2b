#pragma once

#include "platform/Desktop.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// How much of a stage other applications' windows cover: the rules of the coverage query, free of
// any window system so that they can be checked with tables. Rectangles are in Qt's global
// coordinates (y down); a rectangle holds the points of its minimum edges, not of its maximum edges.

// One stage as the background query sees it.
struct StageCoverageProbe {
    int screenIndex = 0;
    platform::DesktopRect visibleFrame; // the screen's available geometry
};

// What a query found, by screen index.
struct StageCoverageResult {
    std::map<int, bool> covered;
    std::map<int, bool> fullyCovered;
    std::map<int, bool> throttle;
    // For each stage with a verdict to confirm (any of the three): at how many of its five
    // confirmation points another window covers the desktop.
    std::map<int, int> confirmingHits;
    // The layers the confirmation read, by top-level window.
    std::vector<std::pair<std::uint32_t, std::int64_t>> windowLayers;
};

struct StageCoverageFlags {
    bool covered = false;
    bool fullyCovered = false;
    bool heavilyCovered = false;
    bool operator==(const StageCoverageFlags&) const = default;
};

// The rectangles of the normal, opaque (alpha 0.85 or more), large (at least 240 x 180) windows of
// other processes than `ownPID`, in list order.
std::vector<platform::DesktopRect> opaqueWindowRects(const std::vector<platform::DesktopWindowInfo>& windows,
                                                     std::int64_t ownPID);

// Covered: one window hides 85 % of the stage, or several together 88 % of a 6 x 8 grid of samples;
// fully covered from 95.5 %; heavily covered from 68 %.
StageCoverageFlags classifyStageCoverage(const std::vector<platform::DesktopRect>& rects,
                                         const platform::DesktopRect& stage);

// The whole query for a window list: covered and fully covered per probe, and throttled where the
// stage is heavily but not plainly covered while another application is in front.
StageCoverageResult computeStageCoverage(const std::vector<platform::DesktopWindowInfo>& windows,
                                         std::int64_t ownPID, const std::vector<StageCoverageProbe>& probes,
                                         bool otherAppFrontmost);

// The five points that confirm a verdict on a visible frame: the centre and four points inside
// the corners.
std::vector<platform::DesktopPoint> coverageConfirmationPoints(const platform::DesktopRect& visibleFrame);

// Whether the window at a point is a stage's (`stageWindows`, each matched as the top-level or its
// client): the desktop itself shows there.
bool showsStageWindow(const platform::DesktopWindowAtPoint& hit,
                      const std::vector<std::uint32_t>& stageWindows);

// Reads what lies at the given points, in their order; none when it can't be read.
using WindowsAtPoints = std::function<std::optional<std::vector<platform::WindowAtPointAnswer>>(
    const std::vector<platform::DesktopPoint>&)>;

// Confirms a query's verdicts: for every probe with one, counts its confirmation points at which
// another window than a stage, on a layer of 0 or above, covers the desktop (all read in one call of
// `windowsAt`; no hits when they can't be read) and keeps the layers found.
void confirmStageCoverage(StageCoverageResult& result, const std::vector<StageCoverageProbe>& probes,
                          const std::vector<std::uint32_t>& stageWindows, const WindowsAtPoints& windowsAt);
