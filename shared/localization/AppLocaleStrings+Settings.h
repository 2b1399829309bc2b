#pragma once

#include "shared/localization/AppLanguage.h"
#include "shared/localization/LocaleTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace app_locale {

// Texts of the studio's settings: general and performance, screen saver, about and diagnostics.
// Formatters capture nothing and may be called from any thread.
struct SettingsStrings {
    LocaleText generalGroupTitle;
    LocaleText languageLabel;
    // The name of the language the system preference resolves to, in its own language.
    std::string (*languageAutoOption)(std::string_view language);
    LocaleText launchAtLoginLabel;
    LocaleText launchAtLoginApprovalHint;
    LocaleText openLoginItemsButton;
    LocaleText desktopClockLabel;
    LocaleText qualityLabel;
    LocaleText qualityUltra4K;
    LocaleText qualityBalanced;
    LocaleText qualityEco;
    // Below the quality row while the engine runs eco on its own on a software renderer.
    LocaleText qualitySoftwareRendering;
    LocaleText batteryPolicyLabel;
    LocaleText batteryKeepFull;
    LocaleText batteryAutoEco;
    LocaleText batteryEcoAndMute;
    LocaleText preventSleepLabel;
    LocaleText sleepSystemDefault;
    LocaleText sleepDuringSaver;
    LocaleText sleepAlwaysAwake;
    LocaleText saverGroupTitle;
    LocaleText saverAutoStartLabel;
    LocaleText saverIdleNever;
    // Whole minutes of idle time before the screen saver starts.
    std::string (*saverIdleMinutes)(std::int64_t minutes);
    LocaleText saverTargetDisplayLabel;
    LocaleText saverAllDisplays;
    LocaleText saverMouseBehaviorLabel;
    LocaleText saverExitOnMoveOrClick;
    LocaleText saverAllowWaterTouch;
    LocaleText saverSoundOnlyTitle;
    LocaleText saverSoundOnlySubtitle;
    LocaleText aboutMASGroupTitle;
    LocaleText aboutDirectGroupTitle;
    LocaleText logsFolderButton;
    LocaleText checkUpdatesButton;
    LocaleText autoCheckUpdatesLabel;
    LocaleText crashReportTitle;
    LocaleText crashReportSubtitle;
    // GNOME on Wayland: our GNOME Shell extension, installed and enabled on request.
    LocaleText gnomeExtensionLabel;
    LocaleText gnomeExtensionHint;
};

SettingsStrings makeSettingsStrings(AppLanguage language);
void visitTexts(const SettingsStrings& strings, const LocaleTextVisitor& visit);
void visitLists(const SettingsStrings& strings, const LocaleListVisitor& visit);

} // namespace app_locale
