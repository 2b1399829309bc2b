/*
 * Builds a feedback report from raw input and turns it into JSON text and back. The free texts
 * pass through the sanitizer in `make` alone; `encoded` and `decode` carry the fields as they
 * stand, so a report filled in by hand goes out unsanitized. `encoded` first refuses what JSON
 * can't represent, and `decode` accepts a report only as a whole: one wrong field and the caller
 * gets none. Both spell out the same key names, so a new field has to be added to both.
 */
#include "shared/kit/FeedbackReport.h"

#include "platform/Text.h"
#include "shared/kit/PrivacySanitizer.h"

#include <cmath>

namespace {

// Checks the kind before reading, because `get<std::string>()` throws on a value that is not a
// string. On failure `out` keeps its old value.
bool takeText(const nlohmann::json& object, const char* key, std::string& out) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return false;
    }
    out = found->get<std::string>();
    return true;
}

// True means "acceptable", not "found": a missing key and an explicit null both leave `out` as it
// was, while a present value of another kind, such as 5, fails.
bool takeOptionalText(const nlohmann::json& object, const char* key, std::optional<std::string>& out) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return true;
    }
    if (!found->is_string()) {
        return false;
    }
    out = found->get<std::string>();
    return true;
}

} // namespace

FeedbackReport FeedbackReport::make(std::string category, std::string_view title,
                                    std::string_view description,
                                    std::optional<std::string_view> contactEmail,
                                    std::optional<std::string> instanceUUID, std::string appVersion,
                                    std::string osVersion, std::string_view diagnosticsSummary,
                                    double timestamp) {
    FeedbackReport r;
    r.category = std::move(category);
    r.title = PrivacySanitizer::sanitize(title, false);
    r.description = PrivacySanitizer::sanitize(description, false);
    if (contactEmail) {
        r.contactEmail = std::string(platform::trimmedWhitespace(*contactEmail));
    }
    r.instanceUUID = std::move(instanceUUID);
    r.appVersion = std::move(appVersion);
    r.osVersion = std::move(osVersion);
    r.diagnosticsSummary = diagnosticsSummary.empty()
                               ? std::string()
                               : PrivacySanitizer::sanitizeCrashAndLogs(diagnosticsSummary, false);
    r.timestamp = timestamp;
    return r;
}

std::optional<std::string> FeedbackReport::encoded() const {
    // `dump()` throws on invalid UTF-8 with its default settings, so every text is checked before
    // the object is built.
    for (const std::string* text :
         {&category, &title, &description, &appVersion, &osVersion, &diagnosticsSummary}) {
        if (!platform::isValidUtf8(*text)) {
            return std::nullopt;
        }
    }
    // `*text` is the optional itself and `**text` its string; an absent one has nothing to check.
    for (const auto* text : {&contactEmail, &instanceUUID}) {
        if (*text && !platform::isValidUtf8(**text)) {
            return std::nullopt;
        }
    }
    // JSON has no NaN or infinity. The library would write null, which `decode` then refuses
    // because it is not a number.
    if (!std::isfinite(timestamp)) {
        return std::nullopt;
    }
    nlohmann::json object = {{"category", category},       {"title", title},
                             {"description", description}, {"appVersion", appVersion},
                             {"osVersion", osVersion},     {"diagnosticsSummary", diagnosticsSummary},
                             {"timestamp", timestamp}};
    if (contactEmail)
        object["contactEmail"] = *contactEmail;
    if (instanceUUID)
        object["instanceUUID"] = *instanceUUID;
    return object.dump();
}

std::optional<FeedbackReport> FeedbackReport::decode(std::string_view json) {
    // With the last argument false, malformed input gives a discarded value instead of an
    // exception.
    const nlohmann::json object = nlohmann::json::parse(json, nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
        return std::nullopt;
    }
    FeedbackReport r;
    const auto stamp = object.find("timestamp");
    if (!takeText(object, "category", r.category) || !takeText(object, "title", r.title) ||
        !takeText(object, "description", r.description) || !takeText(object, "appVersion", r.appVersion) ||
        !takeText(object, "osVersion", r.osVersion) ||
        !takeText(object, "diagnosticsSummary", r.diagnosticsSummary) ||
        !takeOptionalText(object, "contactEmail", r.contactEmail) ||
        !takeOptionalText(object, "instanceUUID", r.instanceUUID) || stamp == object.end() ||
        !stamp->is_number()) {
        return std::nullopt;
    }
    // `is_number` also covers integers, so a timestamp written as 12 is read as 12.0.
    r.timestamp = stamp->get<double>();
    return r;
}
