#pragma once

#include "shared/localization/AppLanguage.h"
#include "shared/localization/LocaleTypes.h"

#include <cstdint>
#include <string>

namespace app_locale {

// Names of a built-in screen, the screen saver's exit hints and the error texts of theme-pack import.
// Formatters capture nothing and may be called from any thread.
struct BundleAndValidationStrings {
    LocaleText builtInRetinaDisplay;
    LocaleText builtInDisplay;
    LocaleText saverExitOnMoveToast;
    // The screen saver's hint when only Esc or Space leaves it.
    LocaleText saverExitOnKeyHint;
    LocaleText errInvalidArchive;
    // The exceeded size limit in megabytes of 1,048,576 bytes.
    std::string (*errArchiveTooLarge)(std::int64_t limitMB);
    // The number of entries the archive declares, then the number allowed.
    std::string (*errArchiveTooManyFiles)(std::int64_t count, std::int64_t maximum);
    LocaleText errArchiveSecurityBlocked;
    LocaleText errThemeInstallPathBlocked;
    LocaleText errThemeManifestValidationFailed;
    LocaleText errThemeFileReplaceFailed;
    LocaleText errMASExternalPackBlocked;
    LocaleText errSelectedFileNotFound;
    LocaleText errMissingThemeJson;
    LocaleText errSelfParentFolderInvalid;
    LocaleText errArchiveExtractFailed;
    LocaleText errInvalidNimpackFormat;
};

BundleAndValidationStrings makeBundleAndValidationStrings(AppLanguage language);
void visitTexts(const BundleAndValidationStrings& strings, const LocaleTextVisitor& visit);
void visitLists(const BundleAndValidationStrings& strings, const LocaleListVisitor& visit);

} // namespace app_locale
