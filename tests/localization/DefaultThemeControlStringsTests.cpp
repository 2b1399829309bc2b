#include "shared/localization/AppLocaleStrings+DefaultControls.h"
#include "tests/localization/LocaleTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using app_locale::makeDefaultThemeControlStrings;

std::map<std::string, std::string> groupTexts(AppLanguage language) {
    return locale_test::textsOf(makeDefaultThemeControlStrings(language));
}

TEST(DefaultThemeControlStrings, RainStyleListsHoldThreeStylesInEveryLanguage) {
    const auto english = makeDefaultThemeControlStrings(AppLanguage::en);
    ASSERT_EQ(english.waterRainStyles.size(), 3u);
    EXPECT_EQ(english.waterRainStyles[2], "Lakeside Sunshower");
    EXPECT_EQ(english.indoorRainStyles[1], "Raindrops on Window Sill");
    EXPECT_EQ(makeDefaultThemeControlStrings(AppLanguage::ja).indoorRainStyles[0], "静かな夜の街の雨音");
    for (AppLanguage language : kAllAppLanguages) {
        std::map<std::string, std::size_t> lengths;
        visitLists(makeDefaultThemeControlStrings(language),
                   [&](std::string_view field, LocaleTextList list) {
                       lengths[std::string(field)] = list.size();
                       for (std::size_t i = 0; i < list.size(); ++i) {
                           EXPECT_FALSE(list[i].empty());
                           EXPECT_NE(list[i].front(), ' ');
                           EXPECT_NE(list[i].back(), ' ');
                           if (language != AppLanguage::en) {
                               EXPECT_NE(list[i], field == "waterRainStyles" ? english.waterRainStyles[i]
                                                                             : english.indoorRainStyles[i]);
                           }
                       }
                   });
        EXPECT_EQ(lengths,
                  (std::map<std::string, std::size_t>{{"waterRainStyles", 3}, {"indoorRainStyles", 3}}));
    }
}

TEST(DefaultThemeControlStrings, SetsPairUpAndKeepTheirFixedWords) {
    for (AppLanguage language : kAllAppLanguages) {
        auto texts = groupTexts(language);
        EXPECT_EQ(texts["waterCelestialSound"], texts["indoorCelestialSound"]);
        for (const auto& [field, text] : texts) {
            if (field.starts_with("water") && field != "waterCelestialSound") {
                EXPECT_NE(text, texts["indoor" + field.substr(5)]) << field;
            }
            EXPECT_EQ(text.find('\''), std::string::npos) << field << ": " << text;
        }
        EXPECT_NE(texts["waterSecondaryToggle"].find("4K"), std::string::npos);
        EXPECT_NE(texts["defaultPrimarySceneLabel"], texts["defaultSecondarySceneLabel"]);
    }
}

TEST(DefaultThemeControlStrings, EachLanguageHasItsOwnTexts) {
    const auto english = groupTexts(AppLanguage::en);
    for (AppLanguage language : kAllAppLanguages) {
        if (language == AppLanguage::en) {
            continue;
        }
        const auto texts = groupTexts(language);
        ASSERT_EQ(texts.size(), english.size());
        for (const auto& [field, text] : texts) {
            EXPECT_NE(text, english.at(field)) << field << " in " << rawValue(language);
        }
    }
}

} // namespace
