#include "shared/themes/AppUpdateManifest.h"

#include "platform/JSONNumbers.h"
#include "shared/records/RemoteRecordFields.h"

#include <cstdint>

namespace {

// A JSON integer, or a whole number written with a fraction part; never a text.
bool wholeNumber(const nlohmann::json& object, const char* key, std::int64_t& out) {
    const nlohmann::json* value = remote_fields::present(object, key);
    const std::optional<std::int64_t> number =
        value != nullptr ? platform::jsonWholeNumber(*value) : std::nullopt;
    if (!number) {
        return false;
    }
    out = *number;
    return true;
}

} // namespace

bool encodeRecord(const AppUpdateManifest& manifest, nlohmann::ordered_json& out) {
    out = nlohmann::ordered_json::object();
    out["latestVersion"] = manifest.latestVersion;
    out["buildNumber"] = manifest.buildNumber;
    out["releaseNotes"] = manifest.releaseNotes;
    out["downloadURL"] = manifest.downloadURL;
    return true;
}

bool isShowableVersion(std::string_view version) {
    if (version.empty() || version.size() > kMaxManifestVersionBytes || version.front() == '.' ||
        version.back() == '.') {
        return false;
    }
    char before = '.';
    for (const char c : version) {
        if (!(c >= '0' && c <= '9') && !(c == '.' && before != '.')) {
            return false;
        }
        before = c;
    }
    return true;
}

bool decodeRecord(const nlohmann::json& in, AppUpdateManifest& out) {
    using namespace remote_fields;
    return in.is_object() && text(in, "latestVersion", out.latestVersion) &&
           isShowableVersion(out.latestVersion) && wholeNumber(in, "buildNumber", out.buildNumber) &&
           text(in, "releaseNotes", out.releaseNotes) && text(in, "downloadURL", out.downloadURL);
}

std::optional<AppUpdateManifest> decodeManifestDocument(std::string_view body) {
    const nlohmann::json document = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    AppUpdateManifest manifest;
    if (document.is_discarded() || !decodeRecord(document, manifest)) {
        return std::nullopt;
    }
    return manifest;
}
