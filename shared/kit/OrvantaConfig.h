#pragma once

#include "shared/kit/OrvantaStrings.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct AppBundle;

// The kit's configuration: one record per process, stored by Orvanta and handed out as copies.
struct OrvantaConfig {
    // What the initialiser takes; the empty optionals take the derived values.
    struct Init {
        std::string appName;
        std::string bundleIdentifier;
        std::optional<std::string> supportFolderName;
        std::optional<std::string> envPrefix;
        std::optional<std::string> defaultsPrefix;
        std::optional<std::string> sentryDSN;
        std::string sentryEnvironment;
        bool defaultCrashReportingEnabled = false;
        std::optional<std::string> feedbackWebhookURL;
        std::vector<std::string> legacyLaunchAgentLabels;
        std::vector<std::string> additionalSafeAppSubpaths;
        std::set<std::string> redactedUserSubfolders;
        std::optional<OrvantaStrings> strings;
    };

    explicit OrvantaConfig(Init init);

    // The configuration detected from a bundle's deployment values.
    static OrvantaConfig autoDetectedFromBundle(const AppBundle& bundle);

    // The upper-case environment prefix of an application name: every scalar of the upper-cased name
    // that is not an ASCII letter or digit becomes "_".
    static std::string environmentPrefix(std::string_view appName);

    std::string suppressMoveAlertDefaultsKey() const {
        return defaultsPrefix + "SuppressMoveToApplicationsAlert";
    }
    std::string crashReportingDefaultsKey() const { return defaultsPrefix + "CrashReportingEnabled"; }
    std::string instanceUUIDDefaultsKey() const { return defaultsPrefix + "TelemetryInstanceUUID"; }
    std::string debugFeedbackEndpointDefaultsKey() const {
        return defaultsPrefix + "FeedbackWebhookEndpoint";
    }

    std::string appName;
    std::string bundleIdentifier;
    std::string supportFolderName;
    std::string envPrefix;
    std::string defaultsPrefix;
    std::optional<std::string> sentryDSN;
    std::string sentryEnvironment;
    bool defaultCrashReportingEnabled = false;
    std::optional<std::string> feedbackWebhookURL;
    std::vector<std::string> legacyLaunchAgentLabels;
    // Folders relative to the home folder under which paths stay readable in sanitized text: the
    // five derived from the names, then the additional ones given to the initialiser.
    std::vector<std::string> safeAppSubpaths;
    // Folder names that, directly below a safe subpath, hold the user's own files.
    std::set<std::string> redactedUserSubfolders;
    OrvantaStrings strings;
};

// Percent-encodes the characters a URL path does not allow (a space becomes "%20").
std::string percentEncodedURLPath(std::string_view text);
