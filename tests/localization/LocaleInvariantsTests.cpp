#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/LocaleFormat.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Whether `text` starts or ends with an ASCII or Unicode blank.
bool hasOuterBlank(std::string_view text) {
    static constexpr std::string_view kBlanks[] = {" ",      "\t",     "\n",     "\r",     "\v",
                                                   "\f",     "\u00A0", "\u2002", "\u2003", "\u2009",
                                                   "\u200A", "\u202F", "\u3000", "\u200B", "\uFEFF"};
    for (std::string_view blank : kBlanks) {
        if (text.starts_with(blank) || text.ends_with(blank)) {
            return true;
        }
    }
    return false;
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The lists whose length callers rely on (they index them by position).
const std::map<std::string, std::size_t> kListLengths = {
    {"mixer.majorKeyNames", 12},
    {"defaultControls.waterRainStyles", 3},
    {"defaultControls.indoorRainStyles", 3},
};

// Groups of texts that the engine tells apart by comparing them: pairwise distinct per language.
const std::vector<std::string> kDistinctPrefixes = {"pond.stage", "pond.species", "pond.trust"};

void checkText(AppLanguage language, std::string_view field, std::string_view text) {
    SCOPED_TRACE(std::string(rawValue(language)) + " " + std::string(field));
    EXPECT_FALSE(text.empty());
    EXPECT_FALSE(hasOuterBlank(text)) << "'" << text << "'";
    // An apostrophe inside a word is always the typographic one.
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        EXPECT_FALSE(text[i] == '\'' && isAsciiLetter(text[i - 1]) && isAsciiLetter(text[i + 1])) << text;
    }
}

TEST(LocaleInvariantsTest, EveryLanguageHasCompleteCleanTexts) {
    for (AppLanguage language : kAllAppLanguages) {
        const AppLocaleStrings strings = AppLocaleStrings::forLanguage(language);
        std::set<std::string> fields;
        std::map<std::string, std::vector<std::string>> distinctGroups;
        strings.visitTexts([&](std::string_view field, std::string_view text) {
            EXPECT_TRUE(fields.emplace(field).second) << "visited twice: " << field;
            checkText(language, field, text);
            for (const std::string& prefix : kDistinctPrefixes) {
                if (field.starts_with(prefix)) {
                    distinctGroups[prefix].emplace_back(text);
                }
            }
        });
        strings.visitLists([&](std::string_view field, LocaleTextList list) {
            EXPECT_TRUE(fields.emplace(field).second) << "visited twice: " << field;
            const auto expected = kListLengths.find(std::string(field));
            ASSERT_NE(expected, kListLengths.end()) << "list without a known length: " << field;
            EXPECT_EQ(list.size(), expected->second) << rawValue(language) << " " << field;
            for (std::string_view item : list) {
                checkText(language, field, item);
            }
        });
        for (const auto& [prefix, texts] : distinctGroups) {
            const std::set<std::string> unique(texts.begin(), texts.end());
            EXPECT_EQ(unique.size(), texts.size()) << rawValue(language) << " " << prefix;
        }
    }
}

// Texts another language shares with English: the same word there, a product or format name.
const std::set<std::pair<AppLanguage, std::string>> kSharedWithEnglish = {
    {AppLanguage::de, "menu.pause"},
    {AppLanguage::fr, "menu.pause"},
    {AppLanguage::de, "gallery.cardLiveBadge"},
    {AppLanguage::it, "gallery.cardLiveBadge"},
    {AppLanguage::de, "gallery.importCardMeta"},
    {AppLanguage::ko, "gallery.heroSpecBadge"},
    {AppLanguage::ja, "gallery.heroSpecBadge"},
    {AppLanguage::zhHans, "gallery.heroSpecBadge"},
    {AppLanguage::zhHant, "gallery.heroSpecBadge"},
    {AppLanguage::de, "gallery.heroSpecBadge"},
    {AppLanguage::es, "gallery.heroSpecBadge"},
    {AppLanguage::ptBR, "gallery.heroSpecBadge"},
    {AppLanguage::it, "gallery.heroSpecBadge"},
    {AppLanguage::de, "monitor.genericDisplayLabel"},
    {AppLanguage::it, "mixer.masterInlineLabel"},
    {AppLanguage::de, "mixer.pauseA11y"},
    {AppLanguage::fr, "mixer.pauseA11y"},
    {AppLanguage::de, "settings.qualityUltra4K"},
    {AppLanguage::fr, "settings.qualityUltra4K"},
    {AppLanguage::es, "settings.qualityUltra4K"},
    {AppLanguage::ptBR, "settings.qualityUltra4K"},
    {AppLanguage::it, "settings.qualityUltra4K"},
    {AppLanguage::de, "settings.qualityEco"},
    {AppLanguage::es, "settings.qualityEco"},
    {AppLanguage::ptBR, "settings.qualityEco"},
    {AppLanguage::it, "settings.qualityEco"},
    {AppLanguage::de, "pond.speciesGenericKoi"},
    {AppLanguage::it, "pond.speciesGenericKoi"},
    {AppLanguage::ja, "system.orvantaOkButton"},
    {AppLanguage::de, "system.orvantaOkButton"},
    {AppLanguage::fr, "system.orvantaOkButton"},
    {AppLanguage::ptBR, "system.orvantaOkButton"},
    {AppLanguage::it, "system.orvantaOkButton"},
};

TEST(LocaleInvariantsTest, NoLanguageFallsBackToEnglish) {
    std::map<std::string, std::string> english;
    AppLocaleStrings::forLanguage(AppLanguage::en)
        .visitTexts([&](std::string_view field, std::string_view text) { english.emplace(field, text); });
    for (AppLanguage language : kAllAppLanguages) {
        if (language == AppLanguage::en) {
            continue;
        }
        AppLocaleStrings::forLanguage(language).visitTexts([&](std::string_view field,
                                                               std::string_view text) {
            const bool shared = kSharedWithEnglish.contains({language, std::string(field)});
            EXPECT_EQ(text == english.at(std::string(field)), shared) << rawValue(language) << " " << field;
        });
    }
}

// Argument values that no fixed piece contains: a marker text per text parameter, a number per
// integer parameter; a Bool parameter takes both values and needs no marker.
template <typename Arg> std::string markerFor(std::size_t index) {
    if constexpr (std::is_same_v<Arg, bool>) {
        return {};
    } else if constexpr (std::is_same_v<Arg, std::string_view>) {
        return "\u27E6" + std::to_string(index) + "\u27E7";
    } else {
        return std::to_string(836271 + index);
    }
}

template <typename Arg> Arg argumentFor(const std::string& marker, bool flag) {
    if constexpr (std::is_same_v<Arg, bool>) {
        return flag;
    } else if constexpr (std::is_same_v<Arg, std::string_view>) {
        return marker;
    } else {
        return static_cast<Arg>(std::stoll(marker));
    }
}

std::size_t occurrences(std::string_view text, std::string_view piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

// A number marker may stand in plain digits (codes, display numbers) or grouped as a count of the
// language ("836,271", "836.271", "836 271"): one of the two, once.
std::size_t markerOccurrences(std::string_view text, const std::string& marker, AppLanguage language) {
    std::size_t count = occurrences(text, marker);
    if (!marker.empty() && marker.front() >= '0' && marker.front() <= '9') {
        const std::string grouped(app_locale::Count(language, std::stoll(marker)));
        if (grouped != marker) {
            count += occurrences(text, grouped);
        }
    }
    return count;
}

template <typename... Args, std::size_t... I>
void expectEveryArgumentOnce(std::string_view field, AppLanguage language, std::string (*format)(Args...),
                             std::index_sequence<I...>) {
    ASSERT_NE(format, nullptr) << field;
    const std::array<std::string, sizeof...(Args)> markers = {markerFor<Args>(I)...};
    for (bool flag : {false, true}) {
        const std::string text = format(argumentFor<Args>(markers[I], flag)...);
        for (const std::string& marker : markers) {
            if (!marker.empty()) {
                EXPECT_EQ(markerOccurrences(text, marker, language), 1u) << field << ": " << text;
            }
        }
    }
}

template <typename Format> struct ArgumentIndicesOf;
template <typename... Args> struct ArgumentIndicesOf<std::string (*)(Args...)> {
    using type = std::index_sequence_for<Args...>;
};
template <typename Format> using ArgumentIndices = typename ArgumentIndicesOf<Format>::type;

TEST(LocaleInvariantsTest, EveryFormatterInsertsEachArgumentOnceInEveryLanguage) {
    for (AppLanguage language : kAllAppLanguages) {
        SCOPED_TRACE(std::string(rawValue(language)));
        const AppLocaleStrings strings = AppLocaleStrings::forLanguage(language);
        const auto check = [language](std::string_view field, auto format) {
            expectEveryArgumentOnce(field, language, format, ArgumentIndices<decltype(format)>{});
        };
        check("menu.focusRunningTitle", strings.menu.focusRunningTitle);
        check("menu.panoramaSyncedOption", strings.menu.panoramaSyncedOption);
        check("menu.primarySyncedOption", strings.menu.primarySyncedOption);
        check("menu.thisDisplayOnlyPrefix", strings.menu.thisDisplayOnlyPrefix);
        check("menu.displayBackdropHeader", strings.menu.displayBackdropHeader);
        check("menu.displayFallbackName", strings.menu.displayFallbackName);
        check("gallery.editionCount", strings.gallery.editionCount);
        check("gallery.sceneIncludedCount", strings.gallery.sceneIncludedCount);
        check("gallery.sceneBadgeCount", strings.gallery.sceneBadgeCount);
        check("monitor.secondaryIndexedBadge", strings.monitor.secondaryIndexedBadge);
        check("monitor.fishCountInline", strings.monitor.fishCountInline);
        check("monitor.fishCountCompact", strings.monitor.fishCountCompact);
        check("monitor.menuChangePhoto", strings.monitor.menuChangePhoto);
        check("monitor.customPhotoNamed", strings.monitor.customPhotoNamed);
        check("monitor.panoramaSuffix", strings.monitor.panoramaSuffix);
        check("mixer.pondSummaryBadge", strings.mixer.pondSummaryBadge);
        check("mixer.trackBadgeBuiltinWithDuration", strings.mixer.trackBadgeBuiltinWithDuration);
        check("mixer.waveformAnalysisPrefix", strings.mixer.waveformAnalysisPrefix);
        check("mixer.builtinSynthSuffix", strings.mixer.builtinSynthSuffix);
        check("mixer.resynthArrangedSummary", strings.mixer.resynthArrangedSummary);
        check("mixer.deleteTrackA11y", strings.mixer.deleteTrackA11y);
        check("settings.languageAutoOption", strings.settings.languageAutoOption);
        check("settings.saverIdleMinutes", strings.settings.saverIdleMinutes);
        check("pond.rosterTitle", strings.pond.rosterTitle);
        check("pond.pearlsPrice", strings.pond.pearlsPrice);
        check("pond.editNicknameA11y", strings.pond.editNicknameA11y);
        check("pond.quotedNickname", strings.pond.quotedNickname);
        check("pond.fishGenAndMeals", strings.pond.fishGenAndMeals);
        check("pond.fishDefaultGenTitle", strings.pond.fishDefaultGenTitle);
        check("pond.releaseForPearlsButton", strings.pond.releaseForPearlsButton);
        check("pond.bannerLockEnabled", strings.pond.bannerLockEnabled);
        check("pond.bannerLockDisabled", strings.pond.bannerLockDisabled);
        check("pond.bannerSoldEarnedPearls", strings.pond.bannerSoldEarnedPearls);
        check("pond.bannerPondFull", strings.pond.bannerPondFull);
        check("pond.bannerNotEnoughPearls", strings.pond.bannerNotEnoughPearls);
        check("pond.bannerAdoptedWelcome", strings.pond.bannerAdoptedWelcome);
        check("toast.focusStarted", strings.toast.focusStarted);
        check("toast.appliedSceneToMonitor", strings.toast.appliedSceneToMonitor);
        check("toast.flippedMonitor", strings.toast.flippedMonitor);
        check("toast.unflippedMonitor", strings.toast.unflippedMonitor);
        check("toast.changedMonitorScene", strings.toast.changedMonitorScene);
        check("toast.changedMonitorTheme", strings.toast.changedMonitorTheme);
        check("toast.actionTriggered", strings.toast.actionTriggered);
        check("toast.themeAdded", strings.toast.themeAdded);
        check("system.updateVersionMAS", strings.system.updateVersionMAS);
        check("system.updateUpToDate", strings.system.updateUpToDate);
        check("system.updateVerifiedUpToDate", strings.system.updateVerifiedUpToDate);
        check("system.updateCurrentVersion", strings.system.updateCurrentVersion);
        check("system.updateAvailableFound", strings.system.updateAvailableFound);
        check("system.updateDownloadHost", strings.system.updateDownloadHost);
        check("system.orvantaMoveTitle", strings.system.orvantaMoveTitle);
        check("system.orvantaMoveFailedMessage", strings.system.orvantaMoveFailedMessage);
        check("system.errImportGeneric", strings.system.errImportGeneric);
        check("system.errImportPartialFailed", strings.system.errImportPartialFailed);
        check("system.errThemePacksRefused", strings.system.errThemePacksRefused);
        check("system.errThemePacksRefusedMore", strings.system.errThemePacksRefusedMore);
        check("system.errSourceUnreadable", strings.system.errSourceUnreadable);
        check("system.errDirectoryCreationFailed", strings.system.errDirectoryCreationFailed);
        check("system.errSoundFontLoadFailed", strings.system.errSoundFontLoadFailed);
        check("system.errMusicFileUnreadable", strings.system.errMusicFileUnreadable);
        check("system.errAudioPlaybackFailed", strings.system.errAudioPlaybackFailed);
        check("system.errMidiPlaybackFailed", strings.system.errMidiPlaybackFailed);
        check("system.errMidiResumeFailed", strings.system.errMidiResumeFailed);
        check("bundle.errArchiveTooLarge", strings.bundle.errArchiveTooLarge);
        check("bundle.errArchiveTooManyFiles", strings.bundle.errArchiveTooManyFiles);
    }
}

} // namespace
