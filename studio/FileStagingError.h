#pragma once

#include "shared/localization/AppLanguage.h"

#include <string>

// Why a file could not be staged for the engine. The description is built in a language when asked.
struct FileStagingError {
    enum class Kind {
        sourceNotFoundOrUnreadable = 1,
        posixOpenFailed,
        directoryCreationFailed,
        copyFailed,
        applicationSupportUnavailable,
        invalidFileName,
    };
    Kind kind = Kind::copyFailed;
    // The source's file name (the two source kinds).
    std::string name;
    // The system error of the failed open (posixOpenFailed); never shown.
    int code = 0;
    // The detail of directoryCreationFailed and copyFailed.
    std::string message;

    // The text the user is shown, in the active language of AppLocalization::shared().
    std::string localizedDescription() const;
    std::string localizedDescription(AppLanguage language) const;

    bool operator==(const FileStagingError&) const = default;
};
