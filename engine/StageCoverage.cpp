#include "engine/StageCoverage.h"

#include <algorithm>

namespace {

using platform::DesktopPoint;
using platform::DesktopRect;

constexpr double minimumWidth = 240;
constexpr double minimumHeight = 180;
constexpr double minimumAlpha = 0.85;

std::optional<DesktopRect> intersection(const DesktopRect& a, const DesktopRect& b) {
    const double x0 = std::max(a.x, b.x);
    const double y0 = std::max(a.y, b.y);
    const double x1 = std::min(a.maxX(), b.maxX());
    const double y1 = std::min(a.maxY(), b.maxY());
    if (x1 <= x0 || y1 <= y0) {
        return std::nullopt;
    }
    return DesktopRect{x0, y0, x1 - x0, y1 - y0};
}

bool contains(const DesktopRect& r, double x, double y) {
    return x >= r.x && x < r.maxX() && y >= r.y && y < r.maxY();
}

} // namespace

std::vector<DesktopRect> opaqueWindowRects(const std::vector<platform::DesktopWindowInfo>& windows,
                                           std::int64_t ownPID) {
    std::vector<DesktopRect> rects;
    for (const platform::DesktopWindowInfo& window : windows) {
        if (!window.layer || *window.layer != platform::normalLayer) {
            continue;
        }
        if (window.ownerPID && *window.ownerPID == ownPID) {
            continue;
        }
        if (window.alpha && *window.alpha < minimumAlpha) {
            continue;
        }
        if (!window.bounds || window.bounds->width < minimumWidth || window.bounds->height < minimumHeight) {
            continue;
        }
        rects.push_back(*window.bounds);
    }
    return rects;
}

StageCoverageFlags classifyStageCoverage(const std::vector<DesktopRect>& rects, const DesktopRect& stage) {
    const double area = stage.width * stage.height;
    if (!(area > 1)) {
        return {};
    }
    StageCoverageFlags flags;
    std::vector<DesktopRect> pieces;
    for (const DesktopRect& rect : rects) {
        const std::optional<DesktopRect> piece = intersection(stage, rect);
        if (!piece || !(piece->width > 1) || !(piece->height > 1)) {
            continue;
        }
        const double a = piece->width * piece->height;
        if (a >= 0.955 * area) {
            return {true, true, true};
        }
        flags.heavilyCovered = flags.heavilyCovered || a >= 0.68 * area;
        flags.covered = flags.covered || a >= 0.85 * area;
        if (a >= 0.06 * area) {
            pieces.push_back(*piece);
        }
    }
    if (pieces.size() < 2) {
        return flags;
    }
    // Several windows together: a 6 x 8 grid of samples over the stage, inset from its edges.
    const double dx = std::min(0.015 * stage.width, 12.0);
    const double dy = std::min(0.015 * stage.height, 12.0);
    const DesktopRect inner{stage.x + dx, stage.y + dy, stage.width - 2 * dx, stage.height - 2 * dy};
    int hits = 0;
    for (int row = 0; row < 6; ++row) {
        const double y = inner.y + (row + 0.5) * inner.height / 6;
        for (int column = 0; column < 8; ++column) {
            const double x = inner.x + (column + 0.5) * inner.width * 0.125;
            hits += std::any_of(pieces.begin(), pieces.end(),
                                [&](const DesktopRect& piece) { return contains(piece, x, y); })
                        ? 1
                        : 0;
        }
    }
    const double ratio = hits / 48.0;
    if (ratio >= 0.955) {
        return {true, true, true};
    }
    if (ratio >= 0.88) {
        return {true, false, true};
    }
    return {flags.covered, false, flags.heavilyCovered || ratio >= 0.68};
}

StageCoverageResult computeStageCoverage(const std::vector<platform::DesktopWindowInfo>& windows,
                                         std::int64_t ownPID, const std::vector<StageCoverageProbe>& probes,
                                         bool otherAppFrontmost) {
    const std::vector<DesktopRect> rects = opaqueWindowRects(windows, ownPID);
    StageCoverageResult result;
    for (const StageCoverageProbe& probe : probes) {
        const DesktopRect& r = probe.visibleFrame;
        StageCoverageFlags flags;
        if (r.width * r.height > 1) {
            flags = classifyStageCoverage(rects, r);
        }
        result.covered[probe.screenIndex] = flags.covered;
        result.fullyCovered[probe.screenIndex] = flags.fullyCovered;
        result.throttle[probe.screenIndex] = flags.heavilyCovered && !flags.covered && otherAppFrontmost;
    }
    return result;
}

std::vector<DesktopPoint> coverageConfirmationPoints(const DesktopRect& v) {
    // y grows downward here: "upper" points lie at 0.28 of the height from the top.
    return {{v.x + 0.5 * v.width, v.y + 0.5 * v.height},
            {v.x + 0.24 * v.width, v.y + 0.28 * v.height},
            {v.x + 0.76 * v.width, v.y + 0.28 * v.height},
            {v.x + 0.24 * v.width, v.y + 0.72 * v.height},
            {v.x + 0.76 * v.width, v.y + 0.72 * v.height}};
}

bool showsStageWindow(const platform::DesktopWindowAtPoint& hit,
                      const std::vector<std::uint32_t>& stageWindows) {
    return std::any_of(stageWindows.begin(), stageWindows.end(),
                       [&](std::uint32_t id) { return id == hit.window || id == hit.client; });
}

void confirmStageCoverage(StageCoverageResult& result, const std::vector<StageCoverageProbe>& probes,
                          const std::vector<std::uint32_t>& stageWindows, const WindowsAtPoints& windowsAt) {
    const auto entry = [](const std::map<int, bool>& map, int index) {
        const auto found = map.find(index);
        return found != map.end() && found->second;
    };
    std::vector<int> confirming;
    std::vector<DesktopPoint> points;
    for (const StageCoverageProbe& probe : probes) {
        const int index = probe.screenIndex;
        if (entry(result.covered, index) || entry(result.fullyCovered, index) ||
            entry(result.throttle, index)) {
            confirming.push_back(index);
            const std::vector<DesktopPoint> own = coverageConfirmationPoints(probe.visibleFrame);
            points.insert(points.end(), own.begin(), own.end());
        }
    }
    if (confirming.empty()) {
        return;
    }
    const std::optional<std::vector<platform::WindowAtPointAnswer>> answers =
        windowsAt ? windowsAt(points) : std::nullopt;
    const bool read = answers && answers->size() == points.size();
    const std::size_t perStage = points.size() / confirming.size();
    for (std::size_t i = 0; i < confirming.size(); ++i) {
        int hits = 0;
        for (std::size_t j = i * perStage; read && j < (i + 1) * perStage; ++j) {
            const platform::WindowAtPointAnswer& answer = (*answers)[j];
            // Another window than a stage, on a layer of 0 or above, covers the desktop.
            if (answer.hit.window == 0 || !answer.layer || showsStageWindow(answer.hit, stageWindows)) {
                continue;
            }
            result.windowLayers.emplace_back(answer.hit.window, *answer.layer);
            hits += *answer.layer >= 0 ? 1 : 0;
        }
        result.confirmingHits[confirming[i]] = hits;
    }
}
