/*
 * Maps the update manifest to and from JSON through one field table, so reading and writing share
 * the same keys. Reading also checks the version text, which writing does not.
 */
#include "shared/themes/AppUpdateManifest.h"

#include "shared/records/RecordFields.h"

namespace {

using M = AppUpdateManifest;
using record_fields::field;

constexpr std::tuple kFields{
    field("latestVersion", &M::latestVersion),
    field("buildNumber", &M::buildNumber, record_fields::Coding::wholeNumber),
    field("releaseNotes", &M::releaseNotes),
    field("downloadURL", &M::downloadURL),
};

} // namespace

bool encodeRecord(const AppUpdateManifest& manifest, nlohmann::ordered_json& out) {
    return record_fields::writeFields(manifest, kFields, out);
}

bool isShowableVersion(std::string_view version) {
    if (version.empty() || version.size() > kMaxManifestVersionBytes || version.front() == '.' ||
        version.back() == '.') {
        return false;
    }
    // Starting as if a dot came before lets one test cover the whole text: in "2..1" the second
    // dot is refused because before is already '.'.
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
    return record_fields::readFields(in, kFields, out) && isShowableVersion(out.latestVersion);
}

std::optional<AppUpdateManifest> decodeManifestDocument(std::string_view body) {
    // The false argument turns parse exceptions off, so malformed text gives a discarded value,
    // which is tested before decoding.
    const nlohmann::json document = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    AppUpdateManifest manifest;
    if (document.is_discarded() || !decodeRecord(document, manifest)) {
        return std::nullopt;
    }
    return manifest;
}
