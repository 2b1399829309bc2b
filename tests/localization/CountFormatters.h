#pragma once

#include "shared/localization/AppLocaleStrings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Every formatter that writes a count, each called with the count in one argument and fixed values in
// the others, so that tables can compare the words around the count across counts and languages.
namespace locale_test {

struct CountFormatter {
    std::string_view name;
    std::string (*format)(const AppLocaleStrings& texts, std::int64_t count);
};

inline const std::vector<CountFormatter>& countFormatters() {
    using S = const AppLocaleStrings&;
    using N = std::int64_t;
    static const std::vector<CountFormatter> formatters{
        {"gallery.editionCount", [](S t, N n) { return t.gallery.editionCount(n); }},
        {"gallery.sceneIncludedCount", [](S t, N n) { return t.gallery.sceneIncludedCount(n); }},
        {"gallery.sceneBadgeCount", [](S t, N n) { return t.gallery.sceneBadgeCount(n); }},
        {"mixer.pondSummaryBadge(coins)", [](S t, N n) { return t.mixer.pondSummaryBadge(3, 12, n); }},
        {"mixer.pondSummaryBadge(capacity)", [](S t, N n) { return t.mixer.pondSummaryBadge(0, n, 40); }},
        {"mixer.resynthArrangedSummary", [](S t, N n) { return t.mixer.resynthArrangedSummary("K", n); }},
        {"monitor.fishCountInline", [](S t, N n) { return t.monitor.fishCountInline(n); }},
        {"monitor.fishCountCompact", [](S t, N n) { return t.monitor.fishCountCompact(n); }},
        {"pond.rosterTitle", [](S t, N n) { return t.pond.rosterTitle(n); }},
        {"pond.pearlsPrice", [](S t, N n) { return t.pond.pearlsPrice(n); }},
        {"pond.fishGenAndMeals", [](S t, N n) { return t.pond.fishGenAndMeals(3, n); }},
        {"pond.releaseForPearlsButton", [](S t, N n) { return t.pond.releaseForPearlsButton(n); }},
        {"pond.bannerSoldEarnedPearls", [](S t, N n) { return t.pond.bannerSoldEarnedPearls("Kohaku", n); }},
        {"pond.bannerPondFull", [](S t, N n) { return t.pond.bannerPondFull(n); }},
        {"pond.bannerNotEnoughPearls", [](S t, N n) { return t.pond.bannerNotEnoughPearls(n, 3); }},
        {"settings.saverIdleMinutes", [](S t, N n) { return t.settings.saverIdleMinutes(n); }},
        {"system.errImportPartialFailed", [](S t, N n) { return t.system.errImportPartialFailed(n, "D"); }},
        {"toast.focusStarted", [](S t, N n) { return t.toast.focusStarted(n); }},
        {"bundle.errArchiveTooLarge", [](S t, N n) { return t.bundle.errArchiveTooLarge(n); }},
        {"bundle.errArchiveTooManyFiles", [](S t, N n) { return t.bundle.errArchiveTooManyFiles(n, 3); }},
    };
    return formatters;
}

} // namespace locale_test
