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

// A JSON object with all four keys; buildNumber is a JSON integer (a whole number written with a
// fraction part counts). Extra keys are ignored.
bool encodeRecord(const AppUpdateManifest& manifest, nlohmann::ordered_json& out);
bool decodeRecord(const nlohmann::json& in, AppUpdateManifest& out);

// The update manifest document: one such object; none when the body does not read as one.
std::optional<AppUpdateManifest> decodeManifestDocument(std::string_view body);
