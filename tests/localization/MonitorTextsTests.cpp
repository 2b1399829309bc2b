#include "tests/localization/LocaleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using L = AppLanguage;

TEST(MonitorTextsTest, NameFormattersInsertTheArgumentUnchanged) {
    struct Row {
        AppLanguage language;
        std::string indexedTwo;
        std::string changePhoto;
        std::string photoNamed;
        std::string panorama;
    };
    const std::vector<Row> rows = {
        {L::en, "Display 2", "Change Photo (a.jpg)…", "Photo: a.jpg", "Dusk (Panorama)"},
        {L::de, "Display 2", "Foto ändern (a.jpg)…", "Foto: a.jpg", "Dusk (Panorama)"},
        {L::es, "Pantalla 2", "Cambiar foto (a.jpg)…", "Foto: a.jpg", "Dusk (Panorámica)"},
        {L::fr, "Écran 2", "Changer de photo (a.jpg)…", "Photo : a.jpg", "Dusk (Panorama)"},
        {L::it, "Schermo 2", "Cambia foto (a.jpg)…", "Foto: a.jpg", "Dusk (Panorama)"},
        {L::ptBR, "Tela 2", "Trocar foto (a.jpg)…", "Foto: a.jpg", "Dusk (panorama)"},
        {L::zhHans, "显示器 2", "更换照片（a.jpg）…", "照片：a.jpg", "Dusk（全景）"},
        {L::zhHant, "顯示器 2", "更換照片（a.jpg）…", "照片：a.jpg", "Dusk（全景）"},
        {L::ko, "보조 2", "내 사진 변경 (a.jpg)…", "내 사진: a.jpg", "Dusk (파노라마)"},
        {L::ja, "サブ 2", "写真を変更 (a.jpg)…", "写真：a.jpg", "Dusk（パノラマ）"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(rawValue(row.language));
        const auto monitor = AppLocaleStrings::forLanguage(row.language).monitor;
        EXPECT_EQ(monitor.secondaryIndexedBadge(2), row.indexedTwo);
        EXPECT_EQ(monitor.menuChangePhoto("a.jpg"), row.changePhoto);
        EXPECT_EQ(monitor.customPhotoNamed("a.jpg"), row.photoNamed);
        EXPECT_EQ(monitor.panoramaSuffix("Dusk"), row.panorama);
    }
}

// The hover hint names its target inside a whole sentence, so the target takes its article or case.
TEST(MonitorTextsTest, HoverHintsAreWholeSentencesPerTarget) {
    struct Row {
        AppLanguage language;
        std::string_view main;
        std::string_view generic;
    };
    const Row rows[] = {
        {L::de, "Auf das Hauptdisplay anwenden · Zum Platzieren ziehen",
         "Auf das Display anwenden · Zum Platzieren ziehen"},
        {L::fr, "Appliquer à l’écran principal · Glisser pour placer",
         "Appliquer à l’écran · Glisser pour placer"},
        {L::es, "Aplicar a la pantalla principal · Arrastra para colocar",
         "Aplicar a la pantalla · Arrastra para colocar"},
        {L::ptBR, "Aplicar na tela principal · Arraste para posicionar",
         "Aplicar na tela · Arraste para posicionar"},
        {L::it, "Applica allo schermo principale · Trascina per posizionare",
         "Applica allo schermo · Trascina per posizionare"},
        {L::ja, "メインディスプレイに適用・ドラッグで配置", "ディスプレイに適用・ドラッグで配置"},
    };
    for (const Row& row : rows) {
        const auto monitor = AppLocaleStrings::forLanguage(row.language).monitor;
        EXPECT_EQ(monitor.hoverApplyHintMain, row.main) << rawValue(row.language);
        EXPECT_EQ(monitor.hoverApplyHintGeneric, row.generic) << rawValue(row.language);
    }
    for (AppLanguage language : kAllAppLanguages) {
        const auto monitor = AppLocaleStrings::forLanguage(language).monitor;
        EXPECT_NE(monitor.hoverApplyHintMain, monitor.hoverApplyHintSecondary) << rawValue(language);
        EXPECT_NE(monitor.hoverApplyHintMain, monitor.hoverApplyHintGeneric) << rawValue(language);
    }
}

TEST(MonitorTextsTest, FishCountsFollowEachLanguagesPluralRule) {
    struct Row {
        AppLanguage language;
        std::int64_t count;
        std::string inlineText;
        std::string compact;
    };
    const std::vector<Row> rows = {
        {L::en, 0, "· 0 Koi", "0 Koi"},
        {L::en, -1, "· -1 Koi", "-1 Koi"},
        {L::en, 1234, "· 1,234 Koi", "1,234 Koi"},
        {L::de, 1, "· 1 Koi", "1 Koi"},
        {L::es, 2, "· 2 kois", "2 kois"},
        {L::es, 1, "· 1 koi", "1 koi"},
        {L::it, 1, "· 1 koi", "1 koi"},
        {L::fr, 0, "· 0 koï", "0 koï"},
        {L::fr, 1, "· 1 koï", "1 koï"},
        {L::fr, -1, "· -1 koï", "-1 koï"},
        {L::fr, 2, "· 2 koïs", "2 koïs"},
        {L::ptBR, 0, "· 0 carpas", "0 carpas"},
        {L::ptBR, 1, "· 1 carpa", "1 carpa"},
        {L::ptBR, -1, "· -1 carpa", "-1 carpa"},
        {L::ptBR, 2, "· 2 carpas", "2 carpas"},
        {L::zhHans, 3, "· 3 尾锦鲤", "3 尾"},
        {L::zhHant, 3, "· 錦鯉 3 尾", "3 尾"},
        {L::ko, 3, "· 비단잉어 3마리", "3마리"},
        {L::ja, 3, "・錦鯉 3匹", "3匹"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(rawValue(row.language)) + " " + std::to_string(row.count));
        const auto monitor = AppLocaleStrings::forLanguage(row.language).monitor;
        EXPECT_EQ(monitor.fishCountInline(row.count), row.inlineText);
        EXPECT_EQ(monitor.fishCountCompact(row.count), row.compact);
    }
}

TEST(MonitorTextsTest, FixedTextsMatchExactly) {
    struct Row {
        std::string field;
        std::vector<std::string> texts; // ko, ja, zhHans, zhHant, de, fr, es, ptBR, it
    };
    const std::vector<Row> rows = {
        {"monitor.mainDisplayBadge",
         {"주 모니터", "メインディスプレイ", "主显示器", "主顯示器", "Hauptdisplay", "Écran principal",
          "Pantalla principal", "Tela principal", "Schermo principale"}},
        {"monitor.secondaryShortBadge",
         {"보조", "サブ", "副屏", "副顯示器", "Zweitdisplay", "Secondaire", "Secundaria", "Secundária",
          "Secondario"}},
        {"monitor.genericDisplayLabel",
         {"모니터", "ディスプレイ", "显示器", "顯示器", "Display", "Écran", "Pantalla", "Tela", "Schermo"}},
        {"monitor.photoEffectWaterAndKoi",
         {"물결 + 비단잉어", "水面＋錦鯉", "水波 + 锦鲤", "水波漣漪 + 錦鯉", "Wasser + Koi", "Eau + Koïs",
          "Agua + Koi", "Água + carpas", "Acqua + Koi"}},
        {"monitor.menuChoosePhoto",
         {"내 사진 선택…", "自分の写真を選択…", "选择自定义照片…", "選擇自訂照片…", "Eigenes Foto auswählen…",
          "Choisir une photo personnelle…", "Elegir foto personalizada…", "Escolher minha foto…",
          "Scegli foto personale…"}},
        {"monitor.addPhotoCardSubtitle",
         {"클릭하거나 사진 파일을\n위 모니터로 드롭하세요",
          "クリック、または上のディスプレイへ\n写真をドロップ", "点击选择，或将照片\n拖放到上方显示器",
          "點按以選擇照片，或將圖檔\n拖放至上方顯示器", "Klicken oder Foto oben\nauf ein Display ziehen",
          "Cliquez ou déposez\nune photo sur un écran",
          "Haz clic o suelta una foto\nen una pantalla de arriba",
          "Clique ou solte uma foto\nem uma tela acima",
          "Fai clic o rilascia una foto\nsu uno schermo qui sopra"}},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(row.texts.size(), kAllAppLanguages.size() - 1);
        for (std::size_t i = 0; i < row.texts.size(); ++i) {
            const AppLanguage language = kAllAppLanguages[i + 1];
            EXPECT_EQ(textsOf(language).at(row.field), row.texts[i])
                << rawValue(language) << " " << row.field;
        }
    }
    EXPECT_EQ(textsOf(L::de).at("monitor.sectionTitle"), "Display-Anordnung & Szenenzuweisung");
    // Every language breaks the add-photo subtitle into exactly two lines.
    for (AppLanguage language : kAllAppLanguages) {
        const std::string subtitle = textsOf(language).at("monitor.addPhotoCardSubtitle");
        EXPECT_EQ(std::count(subtitle.begin(), subtitle.end(), '\n'), 1) << rawValue(language);
    }
}

} // namespace
