#pragma once

#include <string>
#include <string_view>

// The kit's eleven user-visible texts: the no-updater alert, the relaunch notice and the move prompt.
// The texts that name the application are composed when the record is made.
struct OrvantaStrings {
    std::string noUpdaterTitle;
    std::string noUpdaterMessage;
    std::string okButton;
    std::string relaunchDeferredMessage;
    std::string moveToApplicationsTitle;
    std::string moveToApplicationsMessage;
    std::string moveNowButton;
    std::string moveLaterButton;
    std::string doNotAskAgainTitle;
    std::string moveFailedTitle;
    std::string moveFailedMessage;

    static OrvantaStrings english(std::string_view appName);
    static OrvantaStrings korean(std::string_view appName);

    bool operator==(const OrvantaStrings&) const = default;
};
