/*
 * Converts studio tabs to and from their texts and positions; the text lookup compares against
 * rawValue(), so both directions share one table.
 */
#include "studio/StudioTab.h"

std::string_view rawValue(StudioTab tab) {
    switch (tab) {
    case StudioTab::browse:
        return "갤러리";
    case StudioTab::mixer:
        return "연출 & 사운드";
    case StudioTab::system:
        return "설정";
    }
    return "갤러리";
}

std::optional<StudioTab> studioTabFromRawValue(std::string_view text) {
    for (StudioTab tab : kAllStudioTabs) {
        if (rawValue(tab) == text) {
            return tab;
        }
    }
    return std::nullopt;
}

std::optional<StudioTab> studioTabFromIndex(long long index) {
    if (index < 0 || index >= static_cast<long long>(kAllStudioTabs.size())) {
        return std::nullopt;
    }
    return kAllStudioTabs[static_cast<std::size_t>(index)];
}

// Matches studioTabFromIndex() only while the enum and kAllStudioTabs keep the same order: mixer
// is 1 in both.
int studioTabIndex(StudioTab tab) {
    return static_cast<int>(tab);
}
