/*
 * Assembles the one configuration record from a bundle identifier and a language. The overload
 * without arguments looks up the running bundle and the active language, then hands both to the
 * full overload, which gathers the safe subpaths and fills the fields. The text overloads narrow
 * in the same way, from language to text record to the system texts that kitStrings copies.
 */
#include "shared/kit/SharedOrvantaConfig.h"

#include "shared/kit/AppBundle.h"
#include "shared/localization/AppLocalization.h"

#include <string>
#include <vector>

namespace {

constexpr const char* engineIdentifier = "com.nimbrel.studio";
constexpr const char* studioIdentifier = "com.nimbrel.studio.ui";

// Linear search that keeps first-insertion order; a repeated entry is dropped without notice.
void appendUnique(std::vector<std::string>& list, std::string entry) {
    if (std::find(list.begin(), list.end(), entry) == list.end()) {
        list.push_back(std::move(entry));
    }
}

// The development-build wording of the no-updater message is the one used.
OrvantaStrings kitStrings(std::string_view appName, const app_locale::SystemAndErrorStrings& system) {
    // Filled by position, so the order here must match the field order of OrvantaStrings; two
    // swapped texts would still compile.
    return {
        std::string(system.orvantaNoUpdaterTitle), std::string(system.orvantaNoUpdaterDev),
        std::string(system.orvantaOkButton),       std::string(system.orvantaRelaunchDeferred),
        system.orvantaMoveTitle(appName),          std::string(system.orvantaMoveMessage),
        std::string(system.orvantaMoveNowButton),  std::string(system.orvantaMoveLaterButton),
        std::string(system.orvantaDoNotAskAgain),  std::string(system.orvantaMoveFailedTitle),
        system.orvantaMoveFailedMessage(appName),
    };
}

} // namespace

OrvantaStrings localizedOrvantaStrings(std::string_view appName, const AppLocaleStrings& strings) {
    return kitStrings(appName, strings.system);
}

OrvantaStrings localizedOrvantaStrings(std::string_view appName, AppLanguage language) {
    return localizedOrvantaStrings(appName, AppLocaleStrings::forLanguage(language));
}

OrvantaConfig buildSharedOrvantaConfig() {
    return buildSharedOrvantaConfig(AppBundle::main(), AppLocalization::shared().activeLanguage());
}

OrvantaConfig buildSharedOrvantaConfig(const AppBundle& bundle, AppLanguage language) {
    const auto mainIdentifier = bundle.bundleIdentifier();
    std::vector<std::string> candidates;
    // A bundle without an identifier still gets the paths of both fixed identifiers. If its
    // identifier equals one of them, that candidate occurs twice and appendUnique discards the
    // second round: 6 entries for each of 2 distinct identifiers, plus the last one below, make
    // 13.
    if (mainIdentifier) {
        candidates.push_back(*mainIdentifier);
    }
    candidates.push_back(engineIdentifier);
    candidates.push_back(studioIdentifier);

    std::vector<std::string> extra;
    for (const auto& id : candidates) {
        const std::string container = "Library/Containers/" + id + "/Data/Library/";
        // Each program's caches folder, so that the engine's stays readable in the studio too.
        appendUnique(extra, ".cache/" + id);
        appendUnique(extra, container + "Application Support/Nimbrel");
        // The same folder as it appears percent-encoded in a URL, where the plain spelling would
        // not match.
        appendUnique(extra, container + "Application%20Support/Nimbrel");
        appendUnique(extra, container + "Caches/Nimbrel");
        appendUnique(extra, container + "Caches/" + id);
        appendUnique(extra, container + "Logs/Nimbrel");
    }
    appendUnique(extra, "Library/Application Support/VelmoraStudio");

    OrvantaConfig::Init init;
    init.appName = "Nimbrel";
    // Without a bundle identifier the engine's stands in, so the field is not left unset.
    init.bundleIdentifier = mainIdentifier.value_or(engineIdentifier);
    init.supportFolderName = "Nimbrel";
    init.envPrefix = "NIMBREL";
    init.defaultsPrefix = "Nimbrel_";
    init.sentryEnvironment = "production";
    init.defaultCrashReportingEnabled = false;
    init.legacyLaunchAgentLabels = {"com.nimbrel.studio.autolaunch"};
    init.additionalSafeAppSubpaths = std::move(extra);
    init.redactedUserSubfolders = {"CustomBackdrops", "SoundFonts"};
    init.strings = localizedOrvantaStrings("Nimbrel", language);
    return OrvantaConfig(std::move(init));
}
