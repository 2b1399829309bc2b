#pragma once

#include <QImage>

#include <optional>

// The application icon the toolbar's badge shows (and the shell sets as the program's icon).
struct StudioBrandIconBadge {
    // Read once per process from the installed resources ("AppIcon.svg", then "AppIcon.png");
    // none when neither loads. Thread-safe.
    static const std::optional<QImage>& cachedAppIcon();
};
