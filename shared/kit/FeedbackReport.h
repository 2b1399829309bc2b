#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

// A user's feedback message, as it is sent to the maker's webhook: one JSON object with these keys
// (`contactEmail` and `instanceUUID` left out when absent, `timestamp` in seconds since
// 2001-01-01 00:00:00 UTC). Personal data leaves the free texts when the report is made.
struct FeedbackReport {
    // Sanitizes `title`, `description` and a non-empty `diagnosticsSummary` and trims `contactEmail`.
    static FeedbackReport make(std::string category, std::string_view title, std::string_view description,
                               std::optional<std::string_view> contactEmail,
                               std::optional<std::string> instanceUUID, std::string appVersion,
                               std::string osVersion, std::string_view diagnosticsSummary, double timestamp);

    std::string category;
    std::string title;
    std::string description;
    std::optional<std::string> contactEmail;
    std::optional<std::string> instanceUUID;
    std::string appVersion;
    std::string osVersion;
    std::string diagnosticsSummary;
    double timestamp = 0;

    // None when a text is not valid UTF-8 or the timestamp is not finite.
    std::optional<std::string> encoded() const;
    // The same form back; the seven required keys with their kinds, the two optional ones may be missing.
    static std::optional<FeedbackReport> decode(std::string_view json);

    bool operator==(const FeedbackReport&) const = default;
};
