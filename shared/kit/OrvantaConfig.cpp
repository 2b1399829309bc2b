/*
 * Builds the kit's configuration from an Init, deriving from the application's name whatever
 * optional values were left empty. The constructor uses environmentPrefix for the environment
 * prefix and percentEncodedURLPath for the file URL's spelling of the support folder. Detection
 * from a bundle only fills an Init and goes through the same constructor, so it gets the same
 * derived values.
 */
#include "shared/kit/OrvantaConfig.h"

#include "shared/kit/AppBundle.h"

#include <algorithm>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace {

bool urlPathAllows(unsigned char c) {
    // isalnum follows the C locale; the 0x80 limit keeps bytes of non-ASCII characters escaped in
    // every locale.
    if (std::isalnum(c) && c < 0x80) {
        return true;
    }
    return std::string_view("!$&'()*+,-./:;=@_~").find(static_cast<char>(c)) != std::string_view::npos;
}

void appendUnique(std::vector<std::string>& list, const std::string& entry) {
    if (std::find(list.begin(), list.end(), entry) == list.end()) {
        list.push_back(entry);
    }
}

} // namespace

// Works byte by byte: "é" in UTF-8 becomes "%C3%A9". "%" is escaped too, so encoding a text twice
// turns "%20" into "%2520".
std::string percentEncodedURLPath(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (urlPathAllows(c)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string OrvantaConfig::environmentPrefix(std::string_view appName) {
    auto upper =
        icu::UnicodeString::fromUTF8(icu::StringPiece(appName.data(), static_cast<int32_t>(appName.size())));
    // The root locale keeps the result independent of the user's language; Turkish rules would
    // turn "i" into a dotted capital and so into "_".
    upper.toUpper(icu::Locale::getRoot());
    std::string out;
    // Steps by code point, so a surrogate pair gives one "_", not two.
    for (int32_t i = 0; i < upper.length(); i = upper.moveIndex32(i, 1)) {
        const UChar32 c = upper.char32At(i);
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        out += keep ? static_cast<char>(c) : '_';
    }
    return out;
}

// Members are initialised in the header's declaration order. The derived values read the member
// appName, since init.appName has already been moved from; appName must stay declared first.
OrvantaConfig::OrvantaConfig(Init init)
    : appName(std::move(init.appName)), bundleIdentifier(std::move(init.bundleIdentifier)),
      supportFolderName(init.supportFolderName.value_or(appName)),
      envPrefix(init.envPrefix ? *init.envPrefix : environmentPrefix(appName)),
      defaultsPrefix(init.defaultsPrefix.value_or(appName + "_")), sentryDSN(std::move(init.sentryDSN)),
      sentryEnvironment(std::move(init.sentryEnvironment)),
      defaultCrashReportingEnabled(init.defaultCrashReportingEnabled),
      feedbackWebhookURL(std::move(init.feedbackWebhookURL)),
      legacyLaunchAgentLabels(std::move(init.legacyLaunchAgentLabels)),
      redactedUserSubfolders(std::move(init.redactedUserSubfolders)),
      strings(init.strings ? std::move(*init.strings) : OrvantaStrings::korean(appName)) {
    // The application's own folders in the XDG layout below the home folder: support, the same in
    // a file URL's spelling, caches (by folder name and by identifier) and state (holding the logs).
    // An entry equal to one already listed is left out.
    for (const auto& derived :
         {".local/share/" + supportFolderName, ".local/share/" + percentEncodedURLPath(supportFolderName),
          ".cache/" + supportFolderName, ".cache/" + bundleIdentifier, ".local/state/" + supportFolderName}) {
        appendUnique(safeAppSubpaths, derived);
    }
    // Added last because the sanitizer stops at the first matching entry.
    for (const auto& extra : init.additionalSafeAppSubpaths) {
        appendUnique(safeAppSubpaths, extra);
    }
}

OrvantaConfig OrvantaConfig::autoDetectedFromBundle(const AppBundle& bundle) {
    std::string name = bundle.infoString("CFBundleDisplayName")
                           .value_or(bundle.infoString("CFBundleName").value_or("MacApp"));
    Init init;
    init.appName = name;
    init.bundleIdentifier = bundle.bundleIdentifier().value_or("com.example.macapp");
    init.sentryEnvironment = "production";
    init.redactedUserSubfolders = {"Storage", "Tasks", "Originals", "Backups"};
    return OrvantaConfig(std::move(init));
}
