#include "tests/localization/LocaleTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using L = AppLanguage;

TEST(MenuTextsTest, FocusRunningTitlePadsMinutesAndSeconds) {
    const std::vector<std::pair<AppLanguage, std::string>> leads = {
        {L::en, "Focus Timer Active "},     {L::ko, "집중 타이머 작동 중 "},  {L::ja, "集中タイマー実行中 "},
        {L::zhHans, "专注计时进行中 "},     {L::zhHant, "專注計時中 "},       {L::de, "Fokus-Timer aktiv "},
        {L::fr, "Concentration en cours "}, {L::es, "Concentración activa "}, {L::ptBR, "Foco em andamento "},
        {L::it, "Concentrazione attiva "},
    };
    for (const auto& [language, lead] : leads) {
        const auto title = AppLocaleStrings::forLanguage(language).menu.focusRunningTitle;
        EXPECT_EQ(title(24, 5), lead + "(24:05)");
        EXPECT_EQ(title(125, 0), lead + "(125:00)");
        EXPECT_EQ(title(0, 0), lead + "(00:00)");
    }
    const auto english = AppLocaleStrings::forLanguage(L::en).menu.focusRunningTitle;
    EXPECT_EQ(english(5, 7), "Focus Timer Active (05:07)");
    EXPECT_EQ(english(-5, 59), "Focus Timer Active (-5:59)");
    EXPECT_EQ(english(INT64_MIN, 0), "Focus Timer Active (-9223372036854775808:00)");
}

TEST(MenuTextsTest, SyncedOptionsAppendTheLanguageSuffix) {
    struct Row {
        AppLanguage language;
        std::string panorama;
        std::string primary;
    };
    const std::vector<Row> rows = {
        {L::en, " (Panorama · Linked Pond)", " (Main Scene · Linked Pond)"},
        {L::ko, " (파노라마 · 연못 연동)", " (주 장면 · 연못 연동)"},
        {L::ja, "（パノラマ・池連動）", "（メインシーン・池連動）"},
        {L::zhHans, "（全景 · 池塘联动）", "（主场景 · 池塘联动）"},
        {L::zhHant, "（全景 · 池塘連動）", "（主場景 · 池塘連動）"},
        {L::de, " (Panorama · Teich gekoppelt)", " (Hauptszene · Teich gekoppelt)"},
        {L::fr, " (Panorama · Bassin lié)", " (Scène principale · Bassin lié)"},
        {L::es, " (Panorámica · Estanque conectado)", " (Escena principal · Estanque conectado)"},
        {L::ptBR, " (panorama · lago vinculado)", " (cena principal · lago vinculado)"},
        {L::it, " (Panorama · Laghetto condiviso)", " (Scena principale · Laghetto condiviso)"},
    };
    for (const Row& row : rows) {
        const auto menu = AppLocaleStrings::forLanguage(row.language).menu;
        EXPECT_EQ(menu.panoramaSyncedOption("Dusk"), "Dusk" + row.panorama);
        EXPECT_EQ(menu.primarySyncedOption(" a/b "), " a/b " + row.primary);
        EXPECT_EQ(menu.panoramaSyncedOption(""), row.panorama);
    }
}

TEST(MenuTextsTest, DisplayTitlesComposePerLanguage) {
    struct Row {
        AppLanguage language;
        std::string onlyPrefix;
        std::string mainHeader;
        std::string secondaryHeader;
        std::string fallbackTwo;
    };
    const std::vector<Row> rows = {
        {L::en, "This Display Only: ", "Main Display: ", "Secondary Display: ", "Display 2"},
        {L::ko, "이 모니터만: ", "주 모니터 배경: ", "보조 모니터 배경: ", "모니터 2"},
        {L::ja, "このディスプレイのみ：", "メインディスプレイ：", "サブディスプレイ：", "ディスプレイ 2"},
        {L::zhHans, "仅此显示器：", "主显示器：", "副显示器：", "显示器 2"},
        {L::zhHant, "僅此顯示器：", "主顯示器：", "輔助顯示器：", "顯示器 2"},
        {L::de, "Nur dieses Display: ", "Hauptdisplay: ", "Zweitdisplay: ", "Display 2"},
        {L::fr, "Cet écran uniquement : ", "Écran principal : ", "Écran secondaire : ", "Écran 2"},
        {L::es, "Solo esta pantalla: ", "Pantalla principal: ", "Pantalla secundaria: ", "Pantalla 2"},
        {L::ptBR, "Somente nesta tela: ", "Tela principal: ", "Tela secundária: ", "Tela 2"},
        {L::it, "Solo questo schermo: ", "Schermo principale: ", "Schermo secondario: ", "Schermo 2"},
    };
    for (const Row& row : rows) {
        const auto menu = AppLocaleStrings::forLanguage(row.language).menu;
        EXPECT_EQ(menu.thisDisplayOnlyPrefix("Koi"), row.onlyPrefix + "Koi");
        EXPECT_EQ(menu.displayBackdropHeader(true, "DELL U2720Q"), row.mainHeader + "DELL U2720Q");
        EXPECT_EQ(menu.displayBackdropHeader(false, ""), row.secondaryHeader);
        EXPECT_EQ(menu.displayFallbackName(2), row.fallbackTwo);
    }
    EXPECT_EQ(AppLocaleStrings::forLanguage(L::en).menu.displayFallbackName(-3), "Display -3");
    EXPECT_EQ(AppLocaleStrings::forLanguage(L::en).menu.displayFallbackName(12345), "Display 12345");
}

TEST(GalleryTextsTest, CountsFollowEachLanguagesPluralRule) {
    struct Row {
        AppLanguage language;
        std::int64_t count;
        std::string editions;
        std::string included;
        std::string badge;
    };
    const std::vector<Row> rows = {
        {L::en, 1, "1 Edition", "1 Scene Included", "1 Scene"},
        {L::en, 0, "0 Editions", "0 Scenes Included", "0 Scenes"},
        {L::en, -1, "-1 Edition", "-1 Scene Included", "-1 Scene"},
        {L::en, 2, "2 Editions", "2 Scenes Included", "2 Scenes"},
        {L::en, 12345, "12,345 Editions", "12,345 Scenes Included", "12,345 Scenes"},
        {L::ko, 1, "1개 에디션", "1개 장면 수록", "1개 장면"},
        {L::ko, 3, "3개 에디션", "3개 장면 수록", "3개 장면"},
        {L::ja, 1, "1 エディション", "1 シーン収録", "1 シーン"},
        {L::ja, 0, "0 エディション", "0 シーン収録", "0 シーン"},
        {L::zhHans, 3, "3 款主题", "收录 3 个场景", "3 个场景"},
        {L::zhHans, 1, "1 款主题", "收录 1 个场景", "1 个场景"},
        {L::zhHant, 3, "3 款主題", "收錄 3 個場景", "3 個場景"},
        {L::de, 1, "1 Edition", "1 Szene enthalten", "1 Szene"},
        {L::de, 0, "0 Editionen", "0 Szenen enthalten", "0 Szenen"},
        {L::fr, 0, "0 édition", "0 scène", "0 scène"},
        {L::fr, 1, "1 édition", "1 scène", "1 scène"},
        {L::fr, -4, "-4 éditions", "-4 scènes", "-4 scènes"},
        {L::fr, 2, "2 éditions", "2 scènes", "2 scènes"},
        {L::es, 1, "1 edición", "1 escena", "1 escena"},
        {L::es, 0, "0 ediciones", "0 escenas", "0 escenas"},
        {L::ptBR, 1, "1 edição", "1 cena", "1 cena"},
        {L::ptBR, 2, "2 edições", "2 cenas", "2 cenas"},
        {L::it, 1, "1 edizione", "1 scena inclusa", "1 scena"},
        {L::it, 0, "0 edizioni", "0 scene incluse", "0 scene"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(rawValue(row.language)) + " " + std::to_string(row.count));
        const auto gallery = AppLocaleStrings::forLanguage(row.language).gallery;
        EXPECT_EQ(gallery.editionCount(row.count), row.editions);
        EXPECT_EQ(gallery.sceneIncludedCount(row.count), row.included);
        EXPECT_EQ(gallery.sceneBadgeCount(row.count), row.badge);
    }
}

TEST(MenuToolbarGalleryTextsTest, FixedTextsMatchExactly) {
    struct Row {
        AppLanguage language;
        std::string field;
        std::string text;
    };
    const std::vector<Row> rows = {
        {L::ko, "menu.quitApp", "Nimbrel 종료"},
        {L::ja, "menu.quitApp", "Nimbrel を終了"},
        {L::zhHant, "menu.quitApp", "結束 Nimbrel"},
        {L::it, "menu.quitApp", "Esci da Nimbrel"},
        {L::ko, "menu.openStudio", "Nimbrel 스튜디오 열기…"},
        {L::ja, "menu.openStudio", "Nimbrel スタジオを開く…"},
        {L::zhHans, "menu.openStudio", "打开 Nimbrel Studio…"},
        {L::de, "menu.openStudio", "Nimbrel Studio öffnen…"},
        {L::ko, "menu.importThemePack", "+ 테마 팩(.nimpack / 폴더) 추가…"},
        {L::zhHant, "menu.importThemePack", "+ 加入主題包（.nimpack / 資料夾）…"},
        {L::fr, "menu.importThemePack", "+ Ajouter un pack de thème (.nimpack / dossier)…"},
        {L::ja, "gallery.importCardSubtitle", ".nimpack パッケージ・テーマフォルダ"},
        {L::de, "gallery.importCardSubtitle", ".nimpack-Paket oder Themenordner"},
        {L::fr, "gallery.importCardSubtitle", "Pack .nimpack ou dossier de thème"},
        {L::ko, "toolbar.dropOverlayDirect",
         "사진(.jpg, .png, .heic) · 음원(.mp3, .mid) · 테마(.nimpack) 파일을 놓으세요"},
        {L::zhHans, "toolbar.dropOverlayDirect",
         "拖入照片（.jpg、.png、.heic）、音频（.mp3、.mid）或主题包（.nimpack）"},
        {L::zhHant, "toolbar.dropOverlayDirect",
         "拖放照片（.jpg、.png、.heic）、音訊檔（.mp3、.mid）或主題包（.nimpack）至此"},
        {L::ptBR, "toolbar.dropOverlayDirect",
         "Solte fotos (.jpg, .png, .heic), áudios (.mp3, .mid) ou temas (.nimpack)"},
        {L::en, "toolbar.dropOverlayMAS", "Drop Photos (.jpg, .png, .heic) or Audio (.mp3, .m4a, .mid)"},
        {L::ko, "gallery.defaultInteractiveEyebrow", "4K 인터랙티브 에디션"},
        {L::de, "gallery.defaultInteractiveEyebrow", "Interaktive 4K-Edition"},
        {L::zhHant, "gallery.defaultInteractiveEyebrow", "4K 互動典藏版"},
        {L::ptBR, "gallery.defaultInteractiveEyebrow", "Edição interativa 4K"},
        {L::es, "menu.windowZoom", "Maximizar"},
        {L::ptBR, "menu.windowZoom", "Maximizar"},
        {L::de, "menu.pause", "Pause"},
        {L::de, "gallery.importCardMeta", "Drag & Drop"},
        {L::ja, "menu.editUndo", "元に戻す"},
        {L::zhHant, "menu.editUndo", "復原"},
        {L::de, "menu.editUndo", "Rückgängig"},
        {L::ko, "toolbar.tabMixer", "연출 & 사운드"},
        {L::zhHans, "toolbar.tabBrowse", "画廊"},
        {L::ptBR, "toolbar.tabMixer", "Visual e som"},
        {L::zhHans, "gallery.sectionTitle", "主题典藏"},
        {L::it, "gallery.sectionTitle", "Collezione di temi"},
        {L::de, "gallery.heroAppliedBadge", "Aktiv ✓"},
        {L::ja, "gallery.heroAppliedBadge", "適用中 ✓"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(textsOf(row.language).at(row.field), row.text)
            << rawValue(row.language) << " " << row.field;
    }
}

// The collection's badges are texts of each language, numbered with two digits at least.
TEST(GalleryTextsTest, SlotBadgesAreTheLanguagesOwn) {
    const auto english = AppLocaleStrings::forLanguage(L::en).gallery;
    EXPECT_EQ(english.collectionSlotBadge(2), "COLLECTION 02");
    EXPECT_EQ(english.collectionSlotBadge(10), "COLLECTION 10");
    const auto german = AppLocaleStrings::forLanguage(L::de).gallery;
    EXPECT_EQ(german.collectionSlotBadge(2), "SAMMLUNG 02");
    EXPECT_EQ(german.importSlotBadge, "IMPORTIEREN");
    EXPECT_EQ(AppLocaleStrings::forLanguage(L::ja).gallery.importSlotBadge, "インポート");
    EXPECT_EQ(AppLocaleStrings::forLanguage(L::fr).gallery.heroSpecBadge, "4K · 60 i/s");
}

TEST(MenuToolbarGalleryTextsTest, MenuTitlesThatOpenADialogEndInAnEllipsis) {
    for (const char* field : {"menu.openStudio", "menu.checkUpdates", "menu.pickCustomPhoto",
                              "menu.importThemePack", "monitor.menuChoosePhoto"}) {
        for (AppLanguage language : kAllAppLanguages) {
            const std::string text = textsOf(language).at(field);
            EXPECT_TRUE(text.ends_with("…")) << rawValue(language) << " " << field;
        }
    }
}

// No text of these groups falls back to English: the only texts equal to English are the ones that
// stay English in that language (or happen to be spelt alike).
TEST(MenuToolbarGalleryTextsTest, OnlyTheKnownTextsEqualEnglish) {
    const std::set<std::string> expected = {
        "de gallery.cardLiveBadge",
        "it gallery.cardLiveBadge",
        "de gallery.importCardMeta",
        "de menu.pause",
        "fr menu.pause",
        "de monitor.genericDisplayLabel",
    };
    // The hero's picture and frame-rate chip reads alike outside French.
    const auto english = textsOf(L::en);
    std::set<std::string> same;
    for (AppLanguage language : kAllAppLanguages) {
        if (language == L::en) {
            continue;
        }
        for (const auto& [field, text] : textsOf(language)) {
            const bool ours = field.starts_with("menu.") || field.starts_with("toolbar.") ||
                              field.starts_with("gallery.") || field.starts_with("monitor.");
            if (ours && english.at(field) == text && field != "gallery.heroSpecBadge") {
                same.insert(std::string(rawValue(language)) + " " + field);
            }
        }
    }
    EXPECT_EQ(same, expected);
}

} // namespace
