/*
 * Turns a crash report into stored JSON and back, and builds the event sent to the crash service.
 * Reading is strict: decode passes the parsed object through the take helpers, and one missing
 * required key or mistyped value drops the whole report. Writing is lenient: encoded replaces bad
 * text and a non-finite time instead of failing. The event comes from the report's own fields,
 * with the configuration and the running executable as fallbacks for environment and path. The
 * capture code uses the same address helpers, so both sides agree on one hexadecimal form.
 */
#include "shared/kit/CrashReport.h"

#include <algorithm>

#include "platform/JSONNumbers.h"
#include "platform/Text.h"
#include "shared/kit/AppBundle.h"
#include "shared/kit/Orvanta.h"
#include "shared/kit/PrivacySanitizer.h"

#include <unicode/regex.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <sys/random.h>

namespace {

using nlohmann::json;

// Copies one required value and leaves the output untouched on failure. A type without a branch
// below would reach get unchecked, and get throws on a mismatch, while decode relies on a plain
// false.
template <typename T> bool take(const json& object, const char* key, T& out) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return false;
    }
    if constexpr (std::is_same_v<T, std::string>) {
        if (!found->is_string()) {
            return false;
        }
    } else if constexpr (std::is_same_v<T, double>) {
        if (!found->is_number()) {
            return false;
        }
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        // A parsed negative number or one with a fraction, such as -1 or 4096.0, is not unsigned
        // and is refused.
        if (!found->is_number_unsigned()) {
            return false;
        }
    }
    out = found->get<T>();
    return true;
}

// The timestamp, limited to the years a report may carry; an integer is limited before it becomes a
// double, so 2^63 - 1 reads as the latest time, not as a value past it.
bool takeTimestamp(const json& object, double& out) {
    const auto found = object.find("timestamp");
    if (found == object.end()) {
        return false;
    }
    const std::optional<double> seconds =
        platform::jsonNumberWithin(*found, kEarliestReportTimestamp, kLatestReportTimestamp);
    if (!seconds) {
        return false;
    }
    out = *seconds;
    return true;
}

// An optional key: absent is fine, present must have the kind.
template <typename T> bool takeOptional(const json& object, const char* key, std::optional<T>& out) {
    // A key holding null counts as present, so it fails the kind check in take and with it the
    // whole report. Writers have to leave the key out instead.
    if (!object.contains(key)) {
        return true;
    }
    T value{};
    if (!take(object, key, value)) {
        return false;
    }
    out = std::move(value);
    return true;
}

// Appends as it goes, so a bad element leaves the earlier ones in the output; decode then discards
// the report as a whole. An empty array is accepted.
bool takeStrings(const json& object, const char* key, std::vector<std::string>& out) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array()) {
        return false;
    }
    for (const json& item : *found) {
        if (!item.is_string()) {
            return false;
        }
        out.push_back(item.get<std::string>());
    }
    return true;
}

bool takeTags(const json& object, std::map<std::string, std::string>& out) {
    const auto found = object.find("tags");
    if (found == object.end() || !found->is_object()) {
        return false;
    }
    for (const auto& [key, value] : found->items()) {
        if (!value.is_string()) {
            return false;
        }
        out[key] = value.get<std::string>();
    }
    return true;
}

// Internet date-time in UTC with whole seconds, within the years 1970 to 9999.
std::string isoTimestamp(double referenceSeconds) {
    // Rounds down, not towards zero, so times before 2001 stay in their own second: -0.5 becomes
    // -1, the last second of 2000.
    const std::int64_t reference =
        platform::clampedInteger(std::floor(referenceSeconds), kEarliestReportTimestamp,
                                 kLatestReportTimestamp, kEarliestReportTimestamp);
    const auto seconds =
        static_cast<std::time_t>(reference + static_cast<std::int64_t>(kReferenceDateOffsetSeconds));
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The first instruction address in a line, lower-cased.
std::optional<std::string> firstHexAddress(const std::string& line) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(line);
    // The matcher refers to the text rather than copying it, so the text has to outlive it.
    std::unique_ptr<icu::RegexMatcher> matcher(PrivacySanitizer::hexAddressPattern().matcher(text, status));
    if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) {
        return std::nullopt;
    }
    std::string match;
    matcher->group(status).toUTF8String(match);
    for (char& c : match) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return match;
}

// The crash service's debug identifier of an ELF build id: its first 16 bytes as a GUID whose first
// three fields are little-endian.
std::optional<std::string> debugIdentifierOfBuildId(std::string_view buildId) {
    // Two digits make a byte, so 32 digits are the 16 bytes used; the rest of a longer id is
    // ignored.
    std::string hex(buildId.substr(0, 32));
    if (hex.size() % 2 != 0 || hex.empty() || !std::all_of(hex.begin(), hex.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
        })) {
        return std::nullopt;
    }
    // A shorter id is filled up with zeros on the right, so each index read below exists.
    hex.resize(32, '0');
    const auto byte = [&](int i) { return hex.substr(static_cast<std::size_t>(i) * 2, 2); };
    std::string out;
    // For the digits 0123456789abcdef0123456789abcdef the result is
    // 67452301-ab89-efcd-0123-456789abcdef: the first three groups are reversed byte by byte, the
    // last two keep their order.
    for (int i : {3, 2, 1, 0})
        out += byte(i);
    out += '-';
    for (int i : {5, 4})
        out += byte(i);
    out += '-';
    for (int i : {7, 6})
        out += byte(i);
    out += '-';
    for (int i : {8, 9})
        out += byte(i);
    out += '-';
    for (int i = 10; i < 16; ++i)
        out += byte(i);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

} // namespace

json CrashReport::toJSON() const {
    json object = {
        {"id", id},
        {"timestamp", timestamp},
        {"bundleIdentifier", bundleIdentifier},
        {"appVersion", appVersion},
        {"buildNumber", buildNumber},
        {"osVersion", osVersion},
        {"architecture", architecture},
        {"exceptionName", exceptionName},
        {"reason", reason},
        {"callStack", callStack},
        {"tags", tags},
    };
    if (instanceUUID)
        object["instanceUUID"] = *instanceUUID;
    if (binaryUUID)
        object["binaryUUID"] = *binaryUUID;
    if (imageLoadAddress)
        object["imageLoadAddress"] = *imageLoadAddress;
    if (imageSize)
        object["imageSize"] = *imageSize;
    if (executablePath)
        object["executablePath"] = *executablePath;
    return object;
}

std::string CrashReport::encoded() const {
    try {
        json object = toJSON();
        // The library writes NaN and infinity as null, which is no longer a number, so the stored
        // time becomes 0, the reference date.
        if (!std::isfinite(timestamp)) {
            object["timestamp"] = 0.0;
        }
        // The replace handler keeps dump from throwing on bad UTF-8; whatever else throws, such as
        // a failed allocation, ends as an empty string.
        return object.dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (...) {
        return {};
    }
}

std::optional<CrashReport> CrashReport::decode(std::string_view text) {
    const json object = json::parse(text, nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
        return std::nullopt;
    }
    CrashReport r;
    // The chain stops at the first failure, and the half-filled report never leaves this function.
    // The id is accepted in either case and brought to upper case below.
    const bool ok =
        take(object, "id", r.id) && isCanonicalUUIDText(r.id) && takeTimestamp(object, r.timestamp) &&
        take(object, "bundleIdentifier", r.bundleIdentifier) && take(object, "appVersion", r.appVersion) &&
        take(object, "buildNumber", r.buildNumber) && take(object, "osVersion", r.osVersion) &&
        take(object, "architecture", r.architecture) && take(object, "exceptionName", r.exceptionName) &&
        take(object, "reason", r.reason) && takeStrings(object, "callStack", r.callStack) &&
        takeTags(object, r.tags) && takeOptional(object, "instanceUUID", r.instanceUUID) &&
        takeOptional(object, "binaryUUID", r.binaryUUID) &&
        takeOptional(object, "imageLoadAddress", r.imageLoadAddress) &&
        takeOptional(object, "imageSize", r.imageSize) &&
        takeOptional(object, "executablePath", r.executablePath);
    if (!ok) {
        return std::nullopt;
    }
    for (char& c : r.id) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return r;
}

namespace {

// The build number as it is sent: decimal digits that a double still holds exactly (at most 15);
// anything else a stored report says ("1e308", "-1", 2^64) is sent as "0", unknown.
std::string sentBuildNumber(const std::string& buildNumber) {
    // 2^53 is 9007199254740992, sixteen digits, so even fifteen nines lie below it.
    constexpr std::size_t maxDigits = 15;
    const bool digits =
        !buildNumber.empty() && buildNumber.size() <= maxDigits &&
        std::all_of(buildNumber.begin(), buildNumber.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits ? buildNumber : "0";
}

} // namespace

// Works in steps: the executable's address range, the frames judged against it, the event itself,
// then the image and tags that depend on optional fields. Frames keep the stored caller-first
// order, which is the order the store endpoint expects.
json CrashReport::toSentryStorePayload(std::optional<std::string> environment) const {
    const OrvantaConfig config = Orvanta::config();
    std::optional<std::string> loadText = imageLoadAddress;
    if (!loadText) {
        if (auto tag = tags.find("image_load_address"); tag != tags.end()) {
            loadText = tag->second;
        }
    }
    const auto load = parseHexAddress(loadText);
    std::optional<std::pair<std::uint64_t, std::uint64_t>> inApp;
    if (load && imageSize && *imageSize != 0) {
        // The range is half-open and stops at the largest 64-bit value instead of wrapping. A load
        // address of 0x1000 and a size of 0x200 cover 0x1000 to 0x11ff; 0x1200 is outside.
        const std::uint64_t end = *load > UINT64_MAX - *imageSize ? UINT64_MAX : *load + *imageSize;
        inApp = std::pair{*load, end};
    }

    json frames = json::array();
    for (const std::string& line : callStack) {
        // A frame counts as the application's until an address proves otherwise, so lines without
        // one, and reports without a known range, keep true.
        json frame = {{"function", line}, {"in_app", true}};
        if (const auto address = firstHexAddress(line)) {
            frame["instruction_addr"] = *address;
            if (inApp) {
                if (const auto value = parseHexAddress(*address)) {
                    frame["in_app"] = *value >= inApp->first && *value < inApp->second;
                }
            }
        }
        frames.push_back(std::move(frame));
    }

    std::string eventId;
    for (char c : id) {
        if (c != '-') {
            eventId += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    json event = {
        {"event_id", eventId},
        {"timestamp", isoTimestamp(timestamp)},
        {"platform", "native"},
        {"level", "fatal"},
        {"release", bundleIdentifier + "@" + appVersion + "+" + sentBuildNumber(buildNumber)},
        {"environment", environment.value_or(config.sentryEnvironment)},
        {"exception",
         {{"values",
           json::array(
               {{{"type", exceptionName}, {"value", reason}, {"stacktrace", {{"frames", frames}}}}})}}},
        {"contexts",
         {{"os", {{"name", "Linux"}, {"version", osVersion}}}, {"device", {{"arch", architecture}}}}},
    };
    // The service matches symbols through this entry, which needs an id, an address and a size
    // together, so it is left out unless all three are there.
    if (binaryUUID && !binaryUUID->empty() && loadText && !loadText->empty() && imageSize &&
        *imageSize != 0) {
        json image = {
            {"type", "elf"}, {"code_id", *binaryUUID}, {"image_addr", *loadText}, {"image_size", *imageSize}};
        if (const auto debugId = debugIdentifierOfBuildId(*binaryUUID)) {
            image["debug_id"] = *debugId;
        }
        const std::string path = executablePath.value_or(AppBundle::main().executablePath.string());
        if (!path.empty()) {
            image["code_file"] = PrivacySanitizer::sanitizeCrashAndLogs(path, false);
        }
        event["debug_meta"] = {{"images", json::array({image})}};
    }
    // The report's tags are copied first, so arch, bundle_id and instance_id replace stored tags
    // of the same names.
    json eventTags = tags;
    eventTags["arch"] = architecture;
    eventTags["bundle_id"] = bundleIdentifier;
    if (instanceUUID) {
        event["user"] = {{"id", *instanceUUID}};
        eventTags["instance_id"] = *instanceUUID;
    }
    event["tags"] = std::move(eventTags);
    return event;
}

std::optional<std::uint64_t> parseHexAddress(std::optional<std::string_view> text) {
    if (!text) {
        return std::nullopt;
    }
    std::string_view rest = platform::trimmedWhitespace(*text);
    if (rest.starts_with("0x") || rest.starts_with("0X")) {
        rest.remove_prefix(2);
    }
    if (rest.starts_with('+')) {
        rest.remove_prefix(1);
    }
    if (rest.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : rest) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        // Checked before the shift, because a value above 0x0fffffffffffffff would lose its top
        // digit. Sixteen significant digits fit, a seventeenth fails, and leading zeros cost
        // nothing.
        if (value > (UINT64_MAX >> 4)) {
            return std::nullopt;
        }
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return value;
}

std::string hexAddressText(std::uint64_t address) {
    char text[19];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(address));
    return text;
}

bool isCanonicalUUIDText(std::string_view text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Groups of 8, 4, 4 and 4 digits put the dashes at 8, 13, 18 and 23.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

std::string newUUIDText() {
    unsigned char bytes[16] = {};
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            break;
        }
    }
    // The upper half of byte 6 becomes 4, the version, and the top two bits of byte 8 become
    // binary 10, the variant: 0xff turns into 0x4f and 0xbf.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        // Dashes before these bytes land at the text positions isCanonicalUUIDText tests, since
        // each byte writes two digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0f];
    }
    return text;
}
