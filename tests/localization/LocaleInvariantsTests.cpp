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

// Calls `visit(name, formatter)` for every formatter of `strings`.
template <typename Visit> void visitFormatters(const AppLocaleStrings& strings, Visit&& visit) {
    visit("menu.focusRunningTitle", strings.menu.focusRunningTitle);
    visit("menu.panoramaSyncedOption", strings.menu.panoramaSyncedOption);
    visit("menu.primarySyncedOption", strings.menu.primarySyncedOption);
    visit("menu.thisDisplayOnlyPrefix", strings.menu.thisDisplayOnlyPrefix);
    visit("menu.displayBackdropHeader", strings.menu.displayBackdropHeader);
    visit("menu.displayFallbackName", strings.menu.displayFallbackName);
    visit("gallery.editionCount", strings.gallery.editionCount);
    visit("gallery.sceneIncludedCount", strings.gallery.sceneIncludedCount);
    visit("gallery.sceneBadgeCount", strings.gallery.sceneBadgeCount);
    visit("gallery.collectionSlotBadge", strings.gallery.collectionSlotBadge);
    visit("monitor.secondaryIndexedBadge", strings.monitor.secondaryIndexedBadge);
    visit("monitor.fishCountInline", strings.monitor.fishCountInline);
    visit("monitor.fishCountCompact", strings.monitor.fishCountCompact);
    visit("monitor.menuChangePhoto", strings.monitor.menuChangePhoto);
    visit("monitor.customPhotoNamed", strings.monitor.customPhotoNamed);
    visit("monitor.panoramaSuffix", strings.monitor.panoramaSuffix);
    visit("mixer.pondSummaryBadge", strings.mixer.pondSummaryBadge);
    visit("mixer.trackBadgeBuiltinWithDuration", strings.mixer.trackBadgeBuiltinWithDuration);
    visit("mixer.waveformAnalysisPrefix", strings.mixer.waveformAnalysisPrefix);
    visit("mixer.builtinSynthSuffix", strings.mixer.builtinSynthSuffix);
    visit("mixer.resynthArrangedSummary", strings.mixer.resynthArrangedSummary);
    visit("mixer.deleteTrackA11y", strings.mixer.deleteTrackA11y);
    visit("settings.languageAutoOption", strings.settings.languageAutoOption);
    visit("settings.saverIdleMinutes", strings.settings.saverIdleMinutes);
    visit("pond.rosterTitle", strings.pond.rosterTitle);
    visit("pond.pearlsPrice", strings.pond.pearlsPrice);
    visit("pond.editNicknameA11y", strings.pond.editNicknameA11y);
    visit("pond.quotedNickname", strings.pond.quotedNickname);
    visit("pond.fishNicknamedTitle", strings.pond.fishNicknamedTitle);
    visit("pond.fishGenAndMeals", strings.pond.fishGenAndMeals);
    visit("pond.fishDefaultGenTitle", strings.pond.fishDefaultGenTitle);
    visit("pond.releaseForPearlsButton", strings.pond.releaseForPearlsButton);
    visit("pond.bannerLockEnabled", strings.pond.bannerLockEnabled);
    visit("pond.bannerLockDisabled", strings.pond.bannerLockDisabled);
    visit("pond.bannerSoldEarnedPearls", strings.pond.bannerSoldEarnedPearls);
    visit("pond.bannerPondFull", strings.pond.bannerPondFull);
    visit("pond.bannerNotEnoughPearls", strings.pond.bannerNotEnoughPearls);
    visit("pond.bannerAdoptedWelcome", strings.pond.bannerAdoptedWelcome);
    visit("toast.focusStarted", strings.toast.focusStarted);
    visit("toast.appliedSceneToMonitor", strings.toast.appliedSceneToMonitor);
    visit("toast.flippedMonitor", strings.toast.flippedMonitor);
    visit("toast.unflippedMonitor", strings.toast.unflippedMonitor);
    visit("toast.changedMonitorScene", strings.toast.changedMonitorScene);
    visit("toast.changedMonitorTheme", strings.toast.changedMonitorTheme);
    visit("toast.actionTriggered", strings.toast.actionTriggered);
    visit("toast.themeAdded", strings.toast.themeAdded);
    visit("system.updateVersionMAS", strings.system.updateVersionMAS);
    visit("system.updateUpToDate", strings.system.updateUpToDate);
    visit("system.updateVerifiedUpToDate", strings.system.updateVerifiedUpToDate);
    visit("system.updateCurrentVersion", strings.system.updateCurrentVersion);
    visit("system.updateAvailableFound", strings.system.updateAvailableFound);
    visit("system.updateDownloadHost", strings.system.updateDownloadHost);
    visit("system.orvantaMoveTitle", strings.system.orvantaMoveTitle);
    visit("system.orvantaMoveFailedMessage", strings.system.orvantaMoveFailedMessage);
    visit("system.errImportGeneric", strings.system.errImportGeneric);
    visit("system.errImportPartialFailed", strings.system.errImportPartialFailed);
    visit("system.errThemePacksRefused", strings.system.errThemePacksRefused);
    visit("system.errThemePacksRefusedMore", strings.system.errThemePacksRefusedMore);
    visit("system.errSourceUnreadable", strings.system.errSourceUnreadable);
    visit("system.errDirectoryCreationFailed", strings.system.errDirectoryCreationFailed);
    visit("system.errSoundFontLoadFailed", strings.system.errSoundFontLoadFailed);
    visit("system.errMusicFileUnreadable", strings.system.errMusicFileUnreadable);
    visit("system.errAudioPlaybackFailed", strings.system.errAudioPlaybackFailed);
    visit("system.errMidiPlaybackFailed", strings.system.errMidiPlaybackFailed);
    visit("system.errMidiResumeFailed", strings.system.errMidiResumeFailed);
    visit("bundle.errArchiveTooLarge", strings.bundle.errArchiveTooLarge);
    visit("bundle.errArchiveTooManyFiles", strings.bundle.errArchiveTooManyFiles);
}

TEST(LocaleInvariantsTest, EveryFormatterInsertsEachArgumentOnceInEveryLanguage) {
    for (AppLanguage language : kAllAppLanguages) {
        SCOPED_TRACE(std::string(rawValue(language)));
        visitFormatters(
            AppLocaleStrings::forLanguage(language), [language](std::string_view field, auto format) {
                expectEveryArgumentOnce(field, language, format, ArgumentIndices<decltype(format)>{});
            });
    }
}

// Every text a language can show: its plain texts, its list items, and each formatter's output for
// marker arguments (both values of a Bool), keyed by field.
template <typename... Args, std::size_t... I>
void collectFormatted(std::vector<std::pair<std::string, std::string>>& out, std::string_view field,
                      std::string (*format)(Args...), std::index_sequence<I...>) {
    const std::array<std::string, sizeof...(Args)> markers = {markerFor<Args>(I)...};
    for (bool flag : {false, true}) {
        out.emplace_back(field, format(argumentFor<Args>(markers[I], flag)...));
    }
}

std::vector<std::pair<std::string, std::string>> everyShownText(AppLanguage language) {
    std::vector<std::pair<std::string, std::string>> texts;
    const AppLocaleStrings strings = AppLocaleStrings::forLanguage(language);
    strings.visitTexts(
        [&](std::string_view field, std::string_view text) { texts.emplace_back(field, text); });
    strings.visitLists([&](std::string_view field, LocaleTextList list) {
        for (std::string_view item : list) {
            texts.emplace_back(field, item);
        }
    });
    visitFormatters(strings, [&](std::string_view field, auto format) {
        collectFormatted(texts, field, format, ArgumentIndices<decltype(format)>{});
    });
    return texts;
}

// French sets ":", ";", "!", "?" and "»" after a no-break space and "«" before one; a plain space there
// lets the mark wrap alone onto the next line.
TEST(LocaleInvariantsTest, FrenchPunctuationNeverFollowsAPlainSpace) {
    for (const auto& [field, text] : everyShownText(AppLanguage::fr)) {
        for (std::string_view mark : {" :", " ;", " !", " ?", " »", "« "}) {
            EXPECT_EQ(text.find(mark), std::string::npos) << field << ": '" << mark << "' in " << text;
        }
    }
}

// The tables quote with their language's typographic marks (“ ” „ “ « » ‘ ’ 「 」); a straight ASCII
// quote in one text stands out beside them.
TEST(LocaleInvariantsTest, NoTextQuotesWithStraightQuotes) {
    for (AppLanguage language : kAllAppLanguages) {
        for (const auto& [field, text] : everyShownText(language)) {
            EXPECT_EQ(text.find('"'), std::string::npos)
                << rawValue(language) << " " << field << ": " << text;
            EXPECT_EQ(text.find('\''), std::string::npos)
                << rawValue(language) << " " << field << ": " << text;
        }
    }
}

} // namespace
