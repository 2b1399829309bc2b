// The settings tab's menus and the login-items fallback.

#include "studio/StudioViewModel.h"

#include "platform/Folders.h"
#include "platform/QtText.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"

#include <QDesktopServices>

#include <array>

namespace {

// The shape shared by the menus of this tab: title is the shown text, value is what the choice
// stands for.
QVariantMap menuItem(const QString& title, const QVariant& value) {
    return {{"title", title}, {"value", value}};
}

// In minutes, while the saver setting is handled in seconds. Title and menu both read this list,
// so an entry added here appears in each of them.
constexpr std::array<qint64, 4> kSaverIdleMinutes{1, 3, 5, 10};

} // namespace

// Resolves the "system" preference regardless of what is stored, so the menu can name the system's
// language even while another one is chosen.
AppLanguage StudioViewModel::detectedSystemLanguage() {
    return AppLocalization::resolveLanguage("system", AppLocalization::systemPreferredLanguages());
}

// With the preference on "system" the title names the automatic option and the language it leads
// to. Otherwise it names the active language in its own script.
QString StudioViewModel::languageMenuTitle() const {
    if (appLanguagePref_ == "system") {
        return platform::qtString(
            AppLocaleStrings::forLanguage(activeLanguage_)
                .settings.languageAutoOption(nativeDisplayName(detectedSystemLanguage())));
    }
    return platform::qtString(nativeDisplayName(activeLanguage_));
}

// The automatic option comes first, then a divider, then each language under its own name. The
// divider entry has neither title nor value, so code walking the list must test for it.
QVariantList StudioViewModel::languageMenuItems() const {
    const auto& settings = AppLocaleStrings::forLanguage(activeLanguage_).settings;
    QVariantList items{
        menuItem(platform::qtString(settings.languageAutoOption(nativeDisplayName(detectedSystemLanguage()))),
                 "system"),
        QVariantMap{{"divider", true}},
    };
    for (AppLanguage language : kAllAppLanguages) {
        items.append(menuItem(platform::qtString(nativeDisplayName(language)),
                              platform::qtString(rawValue(language))));
    }
    return items;
}

// Matches whole entries only: 300 equals 5 times 60 and gets the title for five minutes. 0 matches
// none and gets the "never" title.
QString StudioViewModel::saverIdleTitle(qint64 seconds) const {
    const auto& settings = AppLocaleStrings::forLanguage(activeLanguage_).settings;
    for (qint64 minutes : kSaverIdleMinutes) {
        if (seconds == minutes * 60) {
            return platform::qtString(settings.saverIdleMinutes(minutes));
        }
    }
    return platform::qtString(settings.saverIdleNever);
}

QVariantList StudioViewModel::saverIdleMenuItems() const {
    const auto& settings = AppLocaleStrings::forLanguage(activeLanguage_).settings;
    // The cast gives this value the same number type as the products below, so the entries compare
    // alike in QML.
    QVariantList items{menuItem(platform::qtString(settings.saverIdleNever), qint64(0))};
    for (qint64 minutes : kSaverIdleMinutes) {
        items.append(menuItem(platform::qtString(settings.saverIdleMinutes(minutes)), minutes * 60));
    }
    return items;
}

// Shows the label of the chosen display. If its key is no longer among the displays, the title
// falls back to all displays, but the stored choice is left alone and its label returns with the
// display.
QString StudioViewModel::saverTargetDisplayTitle() const {
    if (saverTargetDisplay_ != "all") {
        for (const DisplayOptionItem& display : displays_) {
            if (display.key == saverTargetDisplay_) {
                return QString::fromStdString(display.label);
            }
        }
    }
    return platform::qtString(AppLocaleStrings::forLanguage(activeLanguage_).settings.saverAllDisplays);
}

// The value "all" is the one saverTargetDisplayTitle tests for, so the two must change together.
QVariantList StudioViewModel::saverTargetDisplayMenuItems() const {
    QVariantList items{menuItem(
        platform::qtString(AppLocaleStrings::forLanguage(activeLanguage_).settings.saverAllDisplays), "all")};
    for (const DisplayOptionItem& display : displays_) {
        items.append(menuItem(QString::fromStdString(display.label), QString::fromStdString(display.key)));
    }
    return items;
}

// Without a worker the studio opens the autostart folder, where the engine's login item lives.
void StudioViewModel::requestOpenLoginItemsSettings() {
    // Tested by hand instead of through invoke, because here an unwired callback has a fallback to
    // run.
    if (onOpenLoginItemsSettings) {
        onOpenLoginItemsSettings();
        return;
    }
    const std::filesystem::path folder = platform::configHomeDirectory() / "autostart";
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}
