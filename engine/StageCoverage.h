#pragma once

#include "platform/Desktop.h"

#include <map>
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
