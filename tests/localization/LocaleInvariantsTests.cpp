#include "shared/localization/AppLocaleStrings.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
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
const std::vector<std::string> kDistinctPrefixes = {"pond.stage"};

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

} // namespace
