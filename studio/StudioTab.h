#pragma once

#include <array>
#include <optional>
#include <string_view>

// The three tabs of the studio window, in their fixed order.
enum class StudioTab { browse, mixer, system };

inline constexpr std::array<StudioTab, 3> kAllStudioTabs{StudioTab::browse, StudioTab::mixer,
                                                         StudioTab::system};

// The tab's identity when tabs are listed: "갤러리", "연출 & 사운드", "설정".
std::string_view rawValue(StudioTab tab);

// Exactly one of the three raw values; none for anything else.
std::optional<StudioTab> studioTabFromRawValue(std::string_view text);

// The tab at a position of kAllStudioTabs (the form the QML views use); none outside 0...2.
std::optional<StudioTab> studioTabFromIndex(long long index);
int studioTabIndex(StudioTab tab);
