#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The latest published build, as the update manifest announces it. The download address is only ever
// offered to the user; nothing fetches or runs it.
struct AppUpdateManifest {
    std::string latestVersion;
    std::int64_t buildNumber = 0;
    std::string releaseNotes;
    std::string downloadURL;

    bool operator==(const AppUpdateManifest&) const = default;
};

// The longest latestVersion that is shown.
inline constexpr std::size_t kMaxManifestVersionBytes = 32;

// True for a version as the status line shows it: digit groups joined by single dots ("2.10.1"),
// at most kMaxManifestVersionBytes long. No letters, spaces, line breaks or direction marks.
bool isShowableVersion(std::string_view version);

// A JSON object with all four keys; buildNumber is a JSON integer (a whole number written with a
// fraction part counts, within ±2^53 where a double holds it exactly), and latestVersion a showable
// version: a manifest whose version is anything else is not read, so it never reaches the status line.
// Extra keys are ignored.
bool encodeRecord(const AppUpdateManifest& manifest, nlohmann::ordered_json& out);
bool decodeRecord(const nlohmann::json& in, AppUpdateManifest& out);

// The update manifest document: one such object; none when the body does not read as one.
std::optional<AppUpdateManifest> decodeManifestDocument(std::string_view body);
