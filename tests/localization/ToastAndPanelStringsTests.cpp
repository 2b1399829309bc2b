#include "shared/localization/AppLocaleStrings+Toast.h"
#include "tests/localization/LocaleTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

using locale_test::grouped;
using locale_test::occurrences;
using locale_test::replaced;

using app_locale::makeToastAndPanelStrings;

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::map<std::string, std::string> groupTexts(AppLanguage language) {
    return locale_test::textsOf(makeToastAndPanelStrings(language));
}

TEST(ToastAndPanelStrings, FocusStartedWritesTheCountWithOneMinuteWord) {
    const std::map<AppLanguage, std::string> at25 = {
        {AppLanguage::en, "25-minute focus timer started"},
        {AppLanguage::ko, "25분 집중 타이머가 시작되었습니다"},
        {AppLanguage::ja, "25分の集中タイマーを開始しました"},
        {AppLanguage::zhHans, "已开启 25 分钟专注计时"},
        {AppLanguage::zhHant, "已啟動 25 分鐘專注計時器"},
        {AppLanguage::de, "25-Minuten-Fokus-Timer gestartet"},
        {AppLanguage::fr, "Minuteur de concentration de 25 min démarré"},
        {AppLanguage::es, "Temporizador de concentración de 25 min iniciado"},
        {AppLanguage::ptBR, "Temporizador de foco de 25 min iniciado"},
        {AppLanguage::it, "Timer di concentrazione da 25 min avviato"},
    };
    const std::int64_t values[] = {
        1, 0, -5, 12000, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()};
    for (AppLanguage language : kAllAppLanguages) {
        const auto toast = makeToastAndPanelStrings(language);
        EXPECT_EQ(toast.focusStarted(25), at25.at(language));
        for (std::int64_t value : values) {
            EXPECT_EQ(toast.focusStarted(value), replaced(at25.at(language), "25", grouped(language, value)))
                << rawValue(language) << ", value " << value;
        }
    }
}

TEST(ToastAndPanelStrings, SceneConfirmationQuotesPerLanguage) {
    const std::map<AppLanguage, std::string> expected = {
        {AppLanguage::en, "Applied “Koi Night” to Left Display."},
        {AppLanguage::ko, "‘Left Display’에 ‘Koi Night’ 장면을 적용했습니다."},
        {AppLanguage::ja, "「Left Display」に「Koi Night」を適用しました。"},
        {AppLanguage::zhHans, "已将“Koi Night”应用至“Left Display”。"},
        {AppLanguage::zhHant, "已將「Koi Night」套用至「Left Display」。"},
        {AppLanguage::de, "„Koi Night“ auf „Left Display“ angewendet."},
        {AppLanguage::fr, "Scène « Koi Night » appliquée à « Left Display »."},
        {AppLanguage::es, "Se ha aplicado «Koi Night» en «Left Display»."},
        {AppLanguage::ptBR, "Cena “Koi Night” aplicada em “Left Display”."},
        {AppLanguage::it, "Scena «Koi Night» applicata a «Left Display»."},
    };
    for (AppLanguage language : kAllAppLanguages) {
        EXPECT_EQ(makeToastAndPanelStrings(language).appliedSceneToMonitor("Left Display", "Koi Night"),
                  expected.at(language));
    }
}

TEST(ToastAndPanelStrings, ActionTriggeredQuotesTheLabelWithoutFullStop) {
    const std::map<AppLanguage, std::string> expected = {
        {AppLanguage::en, "Triggered “Gust”"},       {AppLanguage::ko, "‘Gust’ 실행"},
        {AppLanguage::ja, "「Gust」を実行しました"}, {AppLanguage::zhHans, "已触发“Gust”"},
        {AppLanguage::zhHant, "已執行「Gust」"},     {AppLanguage::de, "„Gust“ ausgelöst"},
        {AppLanguage::fr, "« Gust » déclenché"},     {AppLanguage::es, "«Gust» activado"},
        {AppLanguage::ptBR, "“Gust” acionado"},      {AppLanguage::it, "Avviato «Gust»"},
    };
    for (AppLanguage language : kAllAppLanguages) {
        EXPECT_EQ(makeToastAndPanelStrings(language).actionTriggered("Gust"), expected.at(language));
    }
}

TEST(ToastAndPanelStrings, DisplayConfirmationsKeepTheLabelAndEndWithAFullStop) {
    EXPECT_EQ(makeToastAndPanelStrings(AppLanguage::en).flippedMonitor(""),
              "Flipped wallpaper horizontally on .");
    EXPECT_EQ(makeToastAndPanelStrings(AppLanguage::en).changedMonitorTheme("DP-1"),
              "Updated theme on DP-1.");
    EXPECT_EQ(makeToastAndPanelStrings(AppLanguage::ko).unflippedMonitor("DP-1"),
              "‘DP-1’ 좌우 반전을 해제했습니다.");
    EXPECT_EQ(makeToastAndPanelStrings(AppLanguage::fr).flippedMonitor("DP-1"),
              "Fond d’écran inversé horizontalement sur « DP-1 ».");
    const std::string label = "  Écran ’2’ ";
    for (AppLanguage language : kAllAppLanguages) {
        const auto toast = makeToastAndPanelStrings(language);
        const bool fullWidth =
            language == AppLanguage::ja || language == AppLanguage::zhHans || language == AppLanguage::zhHant;
        for (auto format : {toast.flippedMonitor, toast.unflippedMonitor, toast.changedMonitorScene,
                            toast.changedMonitorTheme}) {
            const std::string text = format(label);
            EXPECT_EQ(occurrences(text, label), 1u) << text;
            EXPECT_TRUE(endsWith(text, fullWidth ? "。" : ".")) << text;
        }
    }
}

TEST(ToastAndPanelStrings, EveryFormatterInsertsEachArgumentOnce) {
    for (AppLanguage language : kAllAppLanguages) {
        const auto toast = makeToastAndPanelStrings(language);
        const std::vector<std::pair<std::string, std::vector<std::string>>> calls = {
            {toast.focusStarted(9876543210), {grouped(language, 9876543210)}},
            {toast.appliedSceneToMonitor("<display>", "<scene>"), {"<display>", "<scene>"}},
            {toast.flippedMonitor("<display>"), {"<display>"}},
            {toast.unflippedMonitor("<display>"), {"<display>"}},
            {toast.changedMonitorScene("<display>"), {"<display>"}},
            {toast.changedMonitorTheme("<display>"), {"<display>"}},
            {toast.actionTriggered("<action>"), {"<action>"}},
        };
        for (const auto& [text, arguments] : calls) {
            for (const auto& argument : arguments) {
                EXPECT_EQ(occurrences(text, argument), 1u) << text;
            }
        }
    }
}

TEST(ToastAndPanelStrings, NoticesAndTitlesFollowTheirPunctuation) {
    const char* unpunctuated[] = {
        "firstLaunchMenuBarHint", "focusCompleted",       "saverSoundOn",        "saverSoundMuted",
        "looperRecordStart",      "looperPresetWaltz",    "looperPresetRain",    "panelSelectPhotoForDisplay",
        "panelSelectMusicOrMidi", "panelSelectSoundFont", "panelSelectThemePack"};
    const char* confirmations[] = {"restoredPanorama",      "swappedMonitors",  "appliedPhotoToAllMonitors",
                                   "appliedPhotoToMonitor", "defaultsRestored", "pondFed",
                                   "testSoundPlayed",       "pondSummoned"};
    for (AppLanguage language : kAllAppLanguages) {
        auto texts = groupTexts(language);
        const bool fullWidth =
            language == AppLanguage::ja || language == AppLanguage::zhHans || language == AppLanguage::zhHant;
        for (const char* field : unpunctuated) {
            EXPECT_FALSE(endsWith(texts[field], ".") || endsWith(texts[field], "。")) << texts[field];
        }
        for (const char* field : confirmations) {
            EXPECT_TRUE(endsWith(texts[field], fullWidth ? "。" : ".")) << texts[field];
        }
        EXPECT_EQ(occurrences(texts["firstLaunchMenuBarHint"], "Nimbrel"), 1u);
        EXPECT_EQ(occurrences(texts["panelSelectThemePack"], "Nimbrel"), 1u);
        EXPECT_EQ(occurrences(texts["panelSelectThemePack"], ".nimpack / .zip"), 1u);
        EXPECT_EQ(occurrences(texts["panelSelectSoundFont"], "MIDI"), 1u);
        EXPECT_EQ(occurrences(texts["panelSelectSoundFont"], ".sf2 / .dls"), 1u);
        EXPECT_EQ(occurrences(texts["saverSoundOn"], "M "), 1u) << texts["saverSoundOn"];
        EXPECT_EQ(occurrences(texts["saverSoundMuted"], "M "), 1u) << texts["saverSoundMuted"];
        // Japanese joins the two sentences with a full stop.
        const char* joiner = language == AppLanguage::ja ? "。" : " · ";
        EXPECT_EQ(occurrences(texts["focusCompleted"], joiner), 1u);
        EXPECT_EQ(occurrences(texts["looperRecordStart"], joiner), 1u);
        for (const auto& [field, text] : texts) {
            EXPECT_EQ(text.find('\''), std::string::npos) << field << ": " << text;
            EXPECT_EQ(text.find("menu"), std::string::npos) << field << ": " << text;
        }
    }
}

TEST(ToastAndPanelStrings, EachLanguageHasItsOwnTexts) {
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
