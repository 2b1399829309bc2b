#include "shared/localization/AppLocaleStrings+Mixer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using app_locale::makeMixerAndMusicStrings;

constexpr AppLanguage kLanguages[] = {
    AppLanguage::en, AppLanguage::ko, AppLanguage::ja, AppLanguage::zhHans, AppLanguage::zhHant,
    AppLanguage::de, AppLanguage::fr, AppLanguage::es, AppLanguage::ptBR,   AppLanguage::it};

struct SummaryBadgeCase {
    AppLanguage language;
    std::int64_t fish;
    std::int64_t capacity;
    std::int64_t coins;
    std::string expected;
};

TEST(MixerStrings, PondSummaryBadgeAgreesWithCapacityAndCoins) {
    const SummaryBadgeCase cases[] = {
        {AppLanguage::en, 3, 12, 1250, "3/12 Koi · 1,250 Pearls"},
        {AppLanguage::en, 1, 1, 1, "1/1 Koi · 1 Pearl"},
        {AppLanguage::fr, 3, 12, 1250, "3/12 koïs · 1\u202F250 perles"},
        {AppLanguage::fr, 1, 1, 1, "1/1 koï · 1 perle"},
        {AppLanguage::fr, 0, 1, 0, "0/1 koï · 0 perle"},
        // The koi noun follows the capacity, not the fish count.
        {AppLanguage::fr, 1, 2, 2, "1/2 koïs · 2 perles"},
        {AppLanguage::it, 1, 1, 1, "1/1 koi · 1 perla"},
        {AppLanguage::it, 0, 1, 0, "0/1 koi · 0 perle"},
        {AppLanguage::de, 2, 8, 1, "2/8 Koi · 1 Perle"},
        {AppLanguage::de, 2, 8, 12500, "2/8 Koi · 12.500 Perlen"},
        {AppLanguage::es, 2, 8, 1, "2/8 kois · 1 perla"},
        {AppLanguage::es, 2, 8, 1250, "2/8 kois · 1250 perlas"},
        {AppLanguage::ptBR, 2, 8, 1, "2/8 carpas · 1 pérola"},
        {AppLanguage::ptBR, 0, 1, 0, "0/1 carpa · 0 pérolas"},
        {AppLanguage::zhHans, -1, 8, 0, "-1/8 尾 · 0 颗珍珠"},
        {AppLanguage::zhHant, 2, 8, 40, "2/8 尾 · 40 顆珍珠"},
        {AppLanguage::ko, 2, 8, 40, "2/8마리 · 진주 40개"},
        {AppLanguage::ja, 2, 8, 1250, "2/8匹・真珠1,250個"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(makeMixerAndMusicStrings(c.language).pondSummaryBadge(c.fish, c.capacity, c.coins),
                  c.expected);
    }
}

struct ArrangedCase {
    AppLanguage language;
    std::string key;
    std::int64_t notes;
    std::string expected;
};

TEST(MixerStrings, ArrangedSummaryChoosesTheNoteWordPerLanguage) {
    const ArrangedCase cases[] = {
        {AppLanguage::en, "C Major", 1, "C Major Music Box · 1 note"},
        {AppLanguage::en, "C Major", 0, "C Major Music Box · 0 notes"},
        {AppLanguage::de, "C-Dur", 1, "C-Dur-Spieluhr · 1 Note"},
        {AppLanguage::de, "C-Dur", 0, "C-Dur-Spieluhr · 0 Noten"},
        {AppLanguage::fr, "Do majeur", 0, "Boîte à musique en Do majeur · 0 note"},
        {AppLanguage::fr, "Do majeur", -4, "Boîte à musique en Do majeur · -4 notes"},
        {AppLanguage::fr, "Do majeur", 2, "Boîte à musique en Do majeur · 2 notes"},
        {AppLanguage::es, "Do mayor", 1, "Caja de música en Do mayor · 1 nota"},
        {AppLanguage::es, "Do mayor", 0, "Caja de música en Do mayor · 0 notas"},
        {AppLanguage::it, "Do maggiore", 1, "Carillon in Do maggiore · 1 nota"},
        {AppLanguage::it, "Do maggiore", 12345, "Carillon in Do maggiore · 12.345 note"},
        {AppLanguage::ptBR, "Dó maior", 1, "Caixinha de música em Dó maior · 1 nota"},
        {AppLanguage::ptBR, "Dó maior", -1, "Caixinha de música em Dó maior · -1 nota"},
        {AppLanguage::ko, "C장조", 42, "C장조 오르골 편곡 · 음표 42개"},
        {AppLanguage::ja, "ハ長調", 1, "ハ長調 オルゴール編曲・1音"},
        {AppLanguage::zhHans, "C大调", 1, "C大调八音盒改编 · 1 个音符"},
        {AppLanguage::zhHant, "C大調", 7, "C大調音樂盒改編 · 7 個音符"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(makeMixerAndMusicStrings(c.language).resynthArrangedSummary(c.key, c.notes), c.expected);
    }
}

struct TitleCase {
    AppLanguage language;
    std::string argument;
    std::string builtinBadge;
    std::string analysis;
    std::string synthTitle;
    std::string removeLabel;
};

TEST(MixerStrings, TrackFormattersQuoteAndJoinPerLanguage) {
    const TitleCase cases[] = {
        {AppLanguage::en, "Song of Moonlit Water", "Built-in · Song of Moonlit Water",
         "Harmonic Analysis · Song of Moonlit Water", "Song of Moonlit Water (Built-in Synth)",
         "Remove “Song of Moonlit Water”"},
        {AppLanguage::en, "", "Built-in · ", "Harmonic Analysis · ", " (Built-in Synth)", "Remove “”"},
        {AppLanguage::de, "", "Integriert · ", "Klanganalyse · ", " (Integrierter Synth)", "„“ entfernen"},
        {AppLanguage::de, "Lied", "Integriert · Lied", "Klanganalyse · Lied", "Lied (Integrierter Synth)",
         "„Lied“ entfernen"},
        {AppLanguage::es, "3:05", "Incluida · 3:05", "Análisis armónico · 3:05", "3:05 (Síntesis integrada)",
         "Eliminar «3:05»"},
        {AppLanguage::fr, "3:05", "Intégré · 3:05", "Analyse harmonique · 3:05", "3:05 (Synthèse intégrée)",
         "Supprimer « 3:05 »"},
        {AppLanguage::it, "3:05", "Integrato · 3:05", "Analisi armonica · 3:05", "3:05 (Sintesi integrata)",
         "Rimuovi «3:05»"},
        {AppLanguage::ptBR, "3:05", "Integrada · 3:05", "Análise harmônica · 3:05",
         "3:05 (síntese integrada)", "Remover “3:05”"},
        {AppLanguage::zhHans, "曲", "内置 · 曲", "谐波分析 · 曲", "曲（内置合成）", "移除“曲”"},
        {AppLanguage::zhHant, "曲", "內建 · 曲", "泛音波形分析 · 曲", "曲（內建演奏）", "移除「曲」"},
        {AppLanguage::ko, "곡", "기본 · 곡", "파형 분석 · 곡", "곡 (내장 연주)", "‘곡’ 트랙 삭제"},
        {AppLanguage::ja, "曲", "内蔵・曲", "倍音解析・曲", "曲（内蔵音源）", "「曲」を削除"},
    };
    for (const auto& c : cases) {
        const auto mixer = makeMixerAndMusicStrings(c.language);
        EXPECT_EQ(mixer.trackBadgeBuiltinWithDuration(c.argument), c.builtinBadge);
        EXPECT_EQ(mixer.waveformAnalysisPrefix(c.argument), c.analysis);
        EXPECT_EQ(mixer.builtinSynthSuffix(c.argument), c.synthTitle);
        EXPECT_EQ(mixer.deleteTrackA11y(c.argument), c.removeLabel);
    }
}

TEST(MixerStrings, MajorKeyNamesCoverTwelvePitchClassesInEveryLanguage) {
    for (AppLanguage language : kLanguages) {
        const auto keys = makeMixerAndMusicStrings(language).majorKeyNames;
        ASSERT_EQ(keys.size(), 12u) << static_cast<int>(language);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            for (std::size_t j = i + 1; j < keys.size(); ++j) {
                EXPECT_NE(keys[i], keys[j]) << static_cast<int>(language) << " " << i << " " << j;
            }
        }
    }
    const auto en = makeMixerAndMusicStrings(AppLanguage::en).majorKeyNames;
    const auto de = makeMixerAndMusicStrings(AppLanguage::de).majorKeyNames;
    const auto ko = makeMixerAndMusicStrings(AppLanguage::ko).majorKeyNames;
    EXPECT_EQ(en[0], "C Major");
    EXPECT_EQ(en[10], "B♭ Major");
    EXPECT_EQ(de[10], "B-Dur");
    EXPECT_EQ(ko[10], "B♭장조");
    EXPECT_EQ(en[11], "B Major");
    EXPECT_EQ(de[11], "H-Dur");
    EXPECT_EQ(ko[11], "B장조");
}

} // namespace
