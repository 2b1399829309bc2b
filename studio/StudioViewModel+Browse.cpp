// What the browse tab derives from the model: a theme's title and eyebrow, the partial override of
// the active theme, the upcoming catalogue slot and the gallery's counts.

#include "studio/StudioViewModel.h"

#include "platform/QtText.h"
#include "shared/localization/AppLocaleStrings.h"

namespace {

// Reads the model and picks strings for it in the active language, changing nothing in the model.
// The QString overloads are thin entry points that convert the id and hand over to the versions
// working on cartridges or string views. Texts come from chains of fallbacks, so a missing
// eyebrow, catalogue entry or translation still leads to a defined result.
constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";

std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(kWhiteSpace);
    return std::string(text.substr(first, last - first + 1));
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

// Splits a title that ends in brackets: "Deep Sea (Night)" gives "Deep Sea" and "Night". Otherwise
// the whole title stays and the eyebrow is the first of the localized eyebrow, the plain title and
// a default text. A candidate equal to the title is passed over so that the same words don't
// appear twice.
std::pair<std::string, std::string> StudioViewModel::heroTitleAndEyebrow(const ThemeCartridge& theme,
                                                                         AppLanguage language) {
    const std::string t = trimmed(theme.displayTitle);
    // The last " (" counts, so "A (B) (C)" splits into "A (B)" and "C".
    const std::size_t open = t.rfind(" (");
    if (open != std::string::npos && !t.empty() && t.back() == ')') {
        std::string main = trimmed(std::string_view(t).substr(0, open));
        // With 16 characters and the bracket pair found at 8, this takes 16 - 8 - 3 = 5 characters
        // from position 10. The closing bracket checked above lies at open + 2 or later, so the
        // length can't wrap below zero.
        std::string inner = trimmed(std::string_view(t).substr(open + 2, t.size() - open - 3));
        if (!main.empty() && !inner.empty()) {
            return {std::move(main), std::move(inner)};
        }
    }
    if (!theme.localizedEyebrow.empty() && theme.localizedEyebrow != t) {
        return {t, theme.localizedEyebrow};
    }
    if (!theme.title.empty() && theme.title != t) {
        return {t, theme.title};
    }
    return {t, std::string(AppLocaleStrings::forLanguage(language).gallery.defaultInteractiveEyebrow)};
}

QStringList StudioViewModel::heroTitleAndEyebrow(const QString& themeId) const {
    const ThemeCartridge* theme = themeWithId(themeId.toStdString());
    // An unknown id still gives two entries, so a caller may index both.
    if (!theme) {
        return {QString(), QString()};
    }
    const auto [title, eyebrow] = heroTitleAndEyebrow(*theme, activeLanguage_);
    return {QString::fromStdString(title), QString::fromStdString(eyebrow)};
}

// Only the active theme can be partly overridden. A display counts when it shows a photo or names
// another theme; modes without one of the three prefixes don't count.
bool StudioViewModel::themeHasPartialOverride(std::string_view themeId) const {
    if (themeId != activeThemeId_) {
        return false;
    }
    const std::string ownTheme = "theme:" + std::string(themeId);
    // The closing colon keeps theme "reef" from claiming "scene:reef2:primary" as its own.
    const std::string ownScene = "scene:" + std::string(themeId) + ":";
    for (const DisplayBackdropConfig& display : displayBackdrops_) {
        const std::string_view mode = display.mode;
        if (startsWith(mode, "photo:") || (startsWith(mode, "theme:") && mode != ownTheme) ||
            (startsWith(mode, "scene:") && !startsWith(mode, ownScene))) {
            return true;
        }
    }
    return false;
}

bool StudioViewModel::themeHasPartialOverride(const QString& themeId) const {
    return themeHasPartialOverride(std::string_view(themeId.toStdString()));
}

// The first entry in list order whose id matches no theme in the model, or null. The pointer
// refers into upcomingEntries_ and lasts only until that list changes.
const RemoteCatalogEntry* StudioViewModel::upcomingCatalogEntry() const {
    for (const RemoteCatalogEntry& entry : upcomingEntries_) {
        if (!themeWithId(entry.id)) {
            return &entry;
        }
    }
    return nullptr;
}

StudioCatalogLocaleText StudioViewModel::upcomingSlotTexts() const {
    const auto& gallery = AppLocaleStrings::forLanguage(activeLanguage_).gallery;
    const RemoteCatalogEntry* entry = upcomingCatalogEntry();
    if (!entry) {
        return {platform::qtString(gallery.upcomingFallbackTitle),
                platform::qtString(gallery.upcomingFallbackSubtitle)};
    }
    const RemoteCatalogLocaleText* localized = nullptr;
    if (entry->locales) {
        // The active language is tried first, then English, then the entry's own fields. Title and
        // subtitle come from the same record, so languages aren't mixed.
        for (std::string_view code : {rawValue(activeLanguage_), std::string_view("en")}) {
            const auto found = entry->locales->find(std::string(code));
            if (found != entry->locales->end()) {
                localized = &found->second;
                break;
            }
        }
    }
    return {QString::fromStdString(localized ? localized->title : entry->title),
            QString::fromStdString(localized ? localized->subtitle : entry->subtitle)};
}

// The formatter is chosen by name, and the names must match the callers' strings exactly. An
// unknown name gives an empty string.
QString StudioViewModel::galleryCountText(const QString& formatter, qint64 count) const {
    const auto& gallery = AppLocaleStrings::forLanguage(activeLanguage_).gallery;
    if (formatter == QLatin1String("editionCount")) {
        return QString::fromStdString(gallery.editionCount(count));
    }
    if (formatter == QLatin1String("sceneIncludedCount")) {
        return QString::fromStdString(gallery.sceneIncludedCount(count));
    }
    if (formatter == QLatin1String("sceneBadgeCount")) {
        return QString::fromStdString(gallery.sceneBadgeCount(count));
    }
    if (formatter == QLatin1String("collectionSlotBadge")) {
        return QString::fromStdString(gallery.collectionSlotBadge(count));
    }
    return {};
}

QString StudioViewModel::appliedSceneToMonitorText(const QString& displayLabel,
                                                   const QString& sceneLabel) const {
    return QString::fromStdString(
        AppLocaleStrings::forLanguage(activeLanguage_)
            .toast.appliedSceneToMonitor(displayLabel.toStdString(), sceneLabel.toStdString()));
}
