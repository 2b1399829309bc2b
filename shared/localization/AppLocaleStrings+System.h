#pragma once

#include "shared/localization/AppLanguage.h"
#include "shared/localization/LocaleTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace app_locale {

// Texts of the system's services: update status, the kit's own alerts, import and staging errors, theme
// alerts and music-player errors. Formatters capture nothing and may be called from any thread.
struct SystemAndErrorStrings {
    // Version formatters take a version text without a leading "v".
    std::string (*updateVersionMAS)(std::string_view version);
    std::string (*updateUpToDate)(std::string_view version);
    LocaleText updateCheckingCatalog;
    LocaleText updateCheckingShort;
    std::string (*updateVerifiedUpToDate)(std::string_view version);
    std::string (*updateCurrentVersion)(std::string_view version);
    std::string (*updateAvailableFound)(std::string_view version);
    // The button that opens the newer version's download page.
    LocaleText updateDownloadButton;
    // Under the offer of a newer version: the web host the download button opens.
    std::string (*updateDownloadHost)(std::string_view host);
    // The answer to a check asked for by the user that could not be made.
    LocaleText updateCheckFailed;
    LocaleText orvantaNoUpdaterTitle;
    LocaleText orvantaNoUpdaterMAS;
    LocaleText orvantaNoUpdaterDev;
    LocaleText orvantaOkButton;
    LocaleText orvantaRelaunchDeferred;
    std::string (*orvantaMoveTitle)(std::string_view name);
    LocaleText orvantaMoveMessage;
    LocaleText orvantaMoveNowButton;
    LocaleText orvantaMoveLaterButton;
    LocaleText orvantaDoNotAskAgain;
    LocaleText orvantaMoveFailedTitle;
    std::string (*orvantaMoveFailedMessage)(std::string_view name);
    LocaleText errImportUnsupportedImage;
    LocaleText errDroppedImageUnreadable;
    std::string (*errImportGeneric)(std::string_view detail);
    // The number of files that failed, then a detail text.
    std::string (*errImportPartialFailed)(std::int64_t count, std::string_view detail);
    LocaleText errMASDropRestricted;
    LocaleText errCannotInstallThemePackTitle;
    LocaleText errCannotAddThemeFolderTitle;
    LocaleText errMissingThemeJsonInFolder;
    // The first line of the alert for several refused packs: how many there were.
    std::string (*errThemePacksRefused)(std::int64_t count);
    // The alert's last line when it names only some of them: how many more the details name.
    std::string (*errThemePacksRefusedMore)(std::int64_t count);
    LocaleText errAppSupportUnavailable;
    LocaleText errInvalidFileName;
    std::string (*errSourceUnreadable)(std::string_view detail);
    std::string (*errDirectoryCreationFailed)(std::string_view detail);
    LocaleText errMusicLoopAborted;
    // The status code of the failed sound-bank load.
    std::string (*errSoundFontLoadFailed)(std::int32_t code);
    std::string (*errMusicFileUnreadable)(std::string_view title);
    LocaleText errUnsupportedAudioFormat;
    LocaleText errEmptyAudioFile;
    std::string (*errAudioPlaybackFailed)(std::string_view detail);
    LocaleText errEmptyMidiFile;
    std::string (*errMidiPlaybackFailed)(std::string_view detail);
    std::string (*errMidiResumeFailed)(std::string_view detail);
};

SystemAndErrorStrings makeSystemAndErrorStrings(AppLanguage language);
void visitTexts(const SystemAndErrorStrings& strings, const LocaleTextVisitor& visit);
void visitLists(const SystemAndErrorStrings& strings, const LocaleListVisitor& visit);

} // namespace app_locale
