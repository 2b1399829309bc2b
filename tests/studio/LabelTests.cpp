#include "shared/localization/AppLocalization.h"
#include "studio/LocalizedLabels.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string text(LocaleText value) {
    return std::string(value);
}

TEST(LocalizedDisplayLabel, BuiltInNamesOfEveryLanguageAreRelabelled) {
    const AppLocaleStrings de = AppLocaleStrings::forLanguage(AppLanguage::de);
    const AppLocaleStrings ja = AppLocaleStrings::forLanguage(AppLanguage::ja);
    const std::string deRetina = text(de.bundle.builtInRetinaDisplay);
    const std::string dePlain = text(de.bundle.builtInDisplay);
    const struct {
        std::string label;
        bool builtIn;
        std::string expected;
    } cases[] = {
        {"Built-in Retina Display", false, deRetina},
        {text(ja.bundle.builtInRetinaDisplay), false, deRetina},
        {"내장 Retina 디스플레이 (1512×982)", false, deRetina + " (1512×982)"},
        {"Built-in Display #2 (1920×1080)", false, dePlain + " #2 (1920×1080)"},
        {"Built-in Display #2 (1920x1080)", false, dePlain + " #2 (1920x1080)"},
        // A parenthesised tail without a size is part of the name: no known name, unchanged.
        {"Built-in Display (left)", false, "Built-in Display (left)"},
        {"Color LCD Retina", true, deRetina},
        {"Color LCD Retina", false, "Color LCD Retina"},
        {"Liquid RETINA XDR Display", true, "Liquid RETINA XDR Display"},
        {"DELL U2720Q #2 (2560×1440)", false, "DELL U2720Q #2 (2560×1440)"},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(localizedDisplayLabel(c.label, c.builtIn, de), c.expected);
    }
}

TEST(LocalizedPlaylist, BuiltInSongsTakeTheLanguagesTitles) {
    const AppLocaleStrings it = AppLocaleStrings::forLanguage(AppLanguage::it);
    std::vector<MusicTrackItem> playlist(4);
    playlist[0] = {"builtin:0", "Old", MusicTrackKind::builtinSynth, std::nullopt, std::nullopt, 0};
    playlist[1] = {"builtin:1", "Old", MusicTrackKind::audioFile, std::string("/a.mp3"), std::nullopt, 12};
    playlist[2] = {"builtin:2", "Old", MusicTrackKind::builtinSynth, std::nullopt, std::nullopt, 0};
    playlist[3] = {"user:1", "Mine", MusicTrackKind::audioFile, std::string("/b.mp3"), std::nullopt, 3};
    const std::vector<MusicTrackItem> relabelled = localizedPlaylist(playlist, it);
    ASSERT_EQ(relabelled.size(), 4u);
    EXPECT_EQ(relabelled[0].title, it.mixer.builtinSynthSuffix(it.mixer.builtinTrack0Title));
    EXPECT_EQ(relabelled[1].title, text(it.mixer.builtinTrack1Title));
    EXPECT_EQ(relabelled[2].title, it.mixer.builtinSynthSuffix(it.mixer.builtinTrack2Title));
    EXPECT_EQ(relabelled[3], playlist[3]);
    // Only the titles change.
    MusicTrackItem second = relabelled[1];
    second.title = "Old";
    EXPECT_EQ(second, playlist[1]);
}

TEST(CatalogueTexts, TheActiveLanguageThenEnglishThenTheEntrysOwn) {
    RemoteCatalogEntry plain{"e", "Own", "Own sub", "soon", {}, "#000", std::nullopt, std::nullopt};
    RemoteCatalogEntry both = plain;
    both.locales = std::map<std::string, RemoteCatalogLocaleText>{{"en", {"English", "English sub"}},
                                                                  {"ko", {"한국어", ""}}};
    RemoteCatalogEntry japanese = plain;
    japanese.locales = std::map<std::string, RemoteCatalogLocaleText>{{"ja", {"日本語", "副題"}}};
    const struct {
        AppLanguage language;
        const RemoteCatalogEntry& entry;
        std::string title;
        std::string subtitle;
    } cases[] = {
        {AppLanguage::de, plain, "Own", "Own sub"},        {AppLanguage::ko, both, "한국어", ""},
        {AppLanguage::de, both, "English", "English sub"}, {AppLanguage::ja, japanese, "日本語", "副題"},
        {AppLanguage::fr, japanese, "Own", "Own sub"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.language)));
        AppLocalization::shared().setPreference(rawValue(c.language), false);
        EXPECT_EQ(localizedTitle(c.entry), c.title);
        EXPECT_EQ(localizedSubtitle(c.entry), c.subtitle);
        EXPECT_EQ(localizedLabel(MusicRepeatMode::loopOne),
                  AppLocaleStrings::forLanguage(c.language).mixer.repeatLoopOne);
    }
    AppLocalization::shared().setPreference("en", false);
}

} // namespace
