/*
 * Table-driven checks of the path from a raw language setting to one supported language. They
 * start with exact raw values, go on to loose language codes and stored preferences, and end with
 * the choice made from a preference plus an ordered list of system languages. The last test builds
 * that list from locale variables and feeds it to the same resolver. No state is shared between
 * the tests.
 */
#include "shared/localization/AppLanguage.h"
#include "shared/localization/AppLocalization.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using L = AppLanguage;

TEST(AppLanguageTest, RawValuesRoundTripExactly) {
    for (AppLanguage language : kAllAppLanguages) {
        EXPECT_EQ(appLanguageFromRawValue(rawValue(language)), language) << rawValue(language);
        EXPECT_FALSE(nativeDisplayName(language).empty());
    }
    EXPECT_EQ(rawValue(L::zhHans), "zh-Hans");
    EXPECT_EQ(rawValue(L::ptBR), "pt-BR");
    EXPECT_EQ(nativeDisplayName(L::ptBR), "Português (Brasil)");
    // Raw values match exactly: wrong case, a bare "pt" and a leading space are refused here,
    // although the looser mappings tested below accept such forms.
    for (const char* text : {"zh-hans", "EN", "pt-br", "pt", " ko", ""}) {
        EXPECT_EQ(appLanguageFromRawValue(text), std::nullopt) << text;
    }
}

TEST(AppLanguageTest, MapsLanguageCodes) {
    // Case, surrounding whitespace and the choice of "-" or "_" don't matter. For Chinese an
    // explicit script beats the region, so "zh-Hans-TW" is simplified and "zh-Hant-CN"
    // traditional; without a script, TW, HK and MO give traditional and the rest simplified. Parts
    // must match whole: "zh-hantx" doesn't count as Hant, and "english" isn't "en". Empty parts
    // are skipped, so "-de" is German while "-" gives nothing.
    const std::vector<std::pair<std::string, std::optional<AppLanguage>>> cases = {
        {" zh_TW\n", L::zhHant},
        {"zh-Hant-HK", L::zhHant},
        {"zh-HK", L::zhHant},
        {"zh_MO", L::zhHant},
        {"zh-CHT", L::zhHant},
        {"zh-SG", L::zhHans},
        {"zh-CN", L::zhHans},
        {"zh", L::zhHans},
        {"zh-yue", L::zhHans},
        {"zh-Hans-TW", L::zhHans},
        {"zh-Hant-CN", L::zhHant},
        {"zh-hantx", L::zhHans},
        {"EN", L::en},
        {"en-GB", L::en},
        {"fr_CA", L::fr},
        {"pt-PT", L::ptBR},
        {"pt", L::ptBR},
        {"ja-JP", L::ja},
        {"ko_KR", L::ko},
        {"de-AT", L::de},
        {"es-419", L::es},
        {"it-CH", L::it},
        {"-de", L::de},
        {"nb", std::nullopt},
        {"", std::nullopt},
        {" \t\n", std::nullopt},
        {"-", std::nullopt},
        {"english", std::nullopt},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(appLanguageFromLanguageCode(code), expected) << "'" << code << "'";
    }
}

TEST(AppLanguageTest, NormalizesPreferences) {
    // The result is "system" or an exact raw value. Missing, empty and unsupported input all
    // become "system", as does "auto" in any case. The last entry shows that trimming also covers
    // Unicode spaces, here an ideographic space before and a no-break space after "de".
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {std::nullopt, "system"}, {"", "system"},         {"  AUTO  ", "system"}, {"System", "system"},
        {"zh-Hans", "zh-Hans"},   {"zh-hans", "zh-Hans"}, {"pt", "pt-BR"},        {"nb", "system"},
        {" ko\n", "ko"},          {"zh_TW", "zh-Hant"},   {"fr-CA", "fr"},        {"\u3000de\u00A0", "de"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(AppLocalization::normalizedPreference(input), expected) << input.value_or("<none>");
    }
}

TEST(AppLanguageTest, ResolvesAgainstPreferredLanguages) {
    struct Case {
        std::optional<std::string> preference;
        std::vector<std::string> preferred;
        AppLanguage expected;
    };
    // A supported preference wins over the list, as with "de" against Japanese and French.
    // Otherwise the first supported entry counts: "nb" is passed over to reach "ja-JP". The
    // preference "nb" acts like "system" and so yields Korean from the list. If nothing fits, or
    // the list is empty, English is the fallback.
    const std::vector<Case> cases = {
        {"system", {"fr-CA", "en-US"}, L::fr},
        {"system", {"nb", "sv"}, L::en},
        {"system", {}, L::en},
        {std::nullopt, {"nb", "ja-JP"}, L::ja},
        {"de", {"ja", "fr"}, L::de},
        {"auto", {"zh_HK"}, L::zhHant},
        {"nb", {"ko"}, L::ko},
        {" zh-Hant ", {"en"}, L::zhHant},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppLocalization::resolveLanguage(c.preference, c.preferred), c.expected)
            << c.preference.value_or("<none>");
    }
}

TEST(AppLanguageTest, ReadsPreferredLanguagesFromLocaleVariables) {
    struct Case {
        std::map<std::string, std::string> variables;
        AppLanguage expected;
    };
    // LANGUAGE is a colon-separated list that comes before the other variables: in "nb:sv:pt_PT"
    // the first two are unsupported, so Portuguese wins over the German LANG. After it come
    // LC_ALL, LC_MESSAGES and LANG; an empty value or a C or POSIX locale doesn't stop the search,
    // which is how "ja_JP.UTF-8" is reached.
    const std::vector<Case> cases = {
        {{{"LANG", "zh_TW.UTF-8"}}, L::zhHant},
        {{{"LANG", "zh_HK.Big5HKSCS"}}, L::zhHant},
        {{{"LANG", "zh_MO.UTF-8"}}, L::zhHant},
        {{{"LANG", "zh_CN.UTF-8"}}, L::zhHans},
        {{{"LANG", "de_DE.UTF-8@euro"}}, L::de},
        {{{"LANGUAGE", "nb:sv:pt_PT"}, {"LANG", "de_DE.UTF-8"}}, L::ptBR},
        {{{"LANGUAGE", ""}, {"LC_ALL", "C.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}, {"LANG", "en_US.UTF-8"}},
         L::ja},
        {{{"LC_ALL", "fr_FR.UTF-8"}, {"LANG", "ko_KR.UTF-8"}}, L::fr},
        {{{"LC_ALL", "POSIX"}, {"LANG", "C"}}, L::en},
        {{}, L::en},
    };
    for (const Case& c : cases) {
        // Replaces the process environment, so the result doesn't depend on the machine. An absent
        // variable gives nullopt, which stays distinct from one set to an empty string.
        const auto lookup = [&](const char* name) -> std::optional<std::string> {
            const auto found = c.variables.find(name);
            return found == c.variables.end() ? std::nullopt : std::optional<std::string>(found->second);
        };
        const std::vector<std::string> preferred = AppLocalization::preferredLanguagesFromLocale(lookup);
        for (const std::string& code : preferred) {
            // The codeset and modifier must be gone: "de_DE.UTF-8@euro" may not leave a "." or "@"
            // behind.
            EXPECT_EQ(code.find_first_of(".@"), std::string::npos) << code;
            EXPECT_NE(code, "C");
            EXPECT_NE(code, "POSIX");
        }
        EXPECT_EQ(AppLocalization::resolveLanguage("system", preferred), c.expected)
            << (c.variables.empty() ? "<empty>" : c.variables.begin()->second);
    }
}

} // namespace
