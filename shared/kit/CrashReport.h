#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One stored crash report: a compact JSON object in "crash_<ID>.json" of the reports folder. Fields
// without a value are left out of the JSON; every other field is always there. Frames in
// `callStack` are caller-first (the outermost frame first, the crashing one last).
struct CrashReport {
    std::string id;       // canonical upper-case UUID text
    double timestamp = 0; // seconds since 2001-01-01 00:00:00 UTC
    std::string bundleIdentifier;
    std::string appVersion;
    std::string buildNumber;
    std::string osVersion; // kernel release as major.minor.patch
    std::string architecture;
    std::string exceptionName;
    std::string reason;
    std::vector<std::string> callStack;
    std::optional<std::string> instanceUUID;
    std::map<std::string, std::string> tags;
    std::optional<std::string> binaryUUID;       // the executable's ELF build id, lower-case hex
    std::optional<std::string> imageLoadAddress; // "0x" + 16 lower-case hex digits
    std::optional<std::uint64_t> imageSize;
    std::optional<std::string> executablePath;

    nlohmann::json toJSON() const;
    // The file's bytes. Never throws: text that is not valid UTF-8 is written with U+FFFD in place.
    std::string encoded() const;
    // None unless the eleven required keys hold values of their kinds (and the optional ones, when
    // there, too); unknown keys are ignored.
    static std::optional<CrashReport> decode(std::string_view json);

    // The event for the crash service's store endpoint; `environment` none takes the configuration's.
    nlohmann::json toSentryStorePayload(std::optional<std::string> environment = std::nullopt) const;

    bool operator==(const CrashReport&) const = default;
};

// Seconds between 1970-01-01 and 2001-01-01, the reference date of stored timestamps.
inline constexpr double kReferenceDateOffsetSeconds = 978307200.0;
// The timestamps a report may carry, in seconds since the reference date: 1970-01-01 00:00:00 to
// 9999-12-31 23:59:59 UTC. A stored report's timestamp is limited to them when it is read.
inline constexpr std::int64_t kEarliestReportTimestamp = -978307200;
inline constexpr std::int64_t kLatestReportTimestamp = 253402300799 - 978307200;

// Trims blanks, drops one "0x"/"0X" and reads the rest as a 64-bit hexadecimal number (an optional
// leading "+"); none for an empty rest, another character or a value beyond 64 bits.
std::optional<std::uint64_t> parseHexAddress(std::optional<std::string_view> text);

// "0x" + exactly 16 lower-case hexadecimal digits.
std::string hexAddressText(std::uint64_t address);

// True for the canonical 8-4-4-4-12 hexadecimal form of a UUID (either case).
bool isCanonicalUUIDText(std::string_view text);
// A new random UUID (version 4) in canonical upper-case text.
std::string newUUIDText();
