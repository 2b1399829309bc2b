#include "shared/themes/ThemeCartridge.h"
#include "shared/themes/ThemeResources.h"
#include "shared/themes/ThemeText.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

TEST(ThemeResources, FoundBesideTheExecutable) {
    const fs::path folder = ThemeResources::builtinThemesFolder();
    EXPECT_EQ(folder, fs::path(NIMBREL_BUILD_DIR) / "share" / "nimbrel" / "themes");
}

bool inside(const std::optional<fs::path>& file, const fs::path& folder) {
    return !file ||
           ThemeText::nfc(file->native()).starts_with(ThemeText::nfc(fs::canonical(folder).native()) + "/");
}

// The texts a theme shows in the studio and the menus.
std::vector<std::string> shownTexts(const ThemeCartridge& theme) {
    std::vector<std::string> texts = {theme.displayTitle, theme.subtitle, theme.localizedEyebrow,
                                      theme.primarySceneLabel, theme.secondarySceneLabel};
    texts.insert(texts.end(), theme.tags.begin(), theme.tags.end());
    for (const ThemeColorPreset& preset : theme.presets) {
        texts.push_back(preset.name);
    }
    return texts;
}

// Quotes are typographic in every language, and French keeps a no-break space before ":", ";", "!",
// "?" and "»" and after "«" (a plain one lets the mark wrap alone onto the next line).
void expectTypographicText(AppLanguage language, std::string_view text) {
    EXPECT_EQ(text.find('"'), std::string_view::npos) << text;
    EXPECT_EQ(text.find('\''), std::string_view::npos) << text;
    if (language == AppLanguage::fr) {
        for (std::string_view mark : {" :", " ;", " !", " ?", " »", "« "}) {
            EXPECT_EQ(text.find(mark), std::string_view::npos) << "'" << mark << "' in " << text;
        }
    }
}

TEST(BuiltinThemes, ParseWithinEveryLimitInEveryLanguage) {
    const fs::path root = ThemeResources::builtinThemesFolder();
    for (const char* id : {"01-velmora", "04-pixel-campfire-cabin"}) {
        SCOPED_TRACE(id);
        for (AppLanguage language :
             {AppLanguage::en, AppLanguage::ko, AppLanguage::ja, AppLanguage::zhHans, AppLanguage::zhHant,
              AppLanguage::de, AppLanguage::fr, AppLanguage::es, AppLanguage::ptBR, AppLanguage::it}) {
            const auto theme = ThemeCartridge::load(root / id, language);
            ASSERT_TRUE(theme) << static_cast<int>(language);
            EXPECT_EQ(theme->id, id);
            EXPECT_FALSE(theme->presets.empty());
            EXPECT_FALSE(theme->title.empty());
            EXPECT_FALSE(theme->displayTitle.empty());
            for (const auto& file :
                 {std::optional<fs::path>(theme->bgImageURL), theme->secondaryBgImageURL,
                  theme->staticMenuBarURL, theme->previewImageURL, theme->skyAtlasURL, theme->waterAtlasURL,
                  theme->underwaterAtlasURL, theme->customShaderURL, theme->customScriptURL}) {
                EXPECT_TRUE(inside(file, root / id)) << file->string();
            }
            for (const std::string& text : shownTexts(*theme)) {
                expectTypographicText(language, text);
            }
        }
    }
    // The first theme starts on its third preset.
    const auto velmora = ThemeCartridge::load(root / "01-velmora", AppLanguage::en);
    ASSERT_TRUE(velmora);
    EXPECT_GE(velmora->presets.size(), 3u);
}

} // namespace
