#include "shared/localization/AppLocaleStrings+Pond.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using app_locale::makePondStrings;
using app_locale::PondStrings;

constexpr AppLanguage kLanguages[] = {
    AppLanguage::en, AppLanguage::ko, AppLanguage::ja, AppLanguage::zhHans, AppLanguage::zhHant,
    AppLanguage::de, AppLanguage::fr, AppLanguage::es, AppLanguage::ptBR,   AppLanguage::it};

struct CountCase {
    AppLanguage language;
    std::int64_t count;
    std::string expected;
};

TEST(PondStrings, PearlsPriceChoosesSingularPerLanguage) {
    const CountCase cases[] = {
        {AppLanguage::en, 1, "1 Pearl"},        {AppLanguage::en, 0, "0 Pearls"},
        {AppLanguage::de, 1, "1 Perle"},        {AppLanguage::de, 0, "0 Perlen"},
        {AppLanguage::de, -1, "-1 Perle"},      {AppLanguage::es, 1, "1 perla"},
        {AppLanguage::es, 0, "0 perlas"},       {AppLanguage::it, 1, "1 perla"},
        {AppLanguage::it, 2, "2 perle"},        {AppLanguage::ptBR, 1, "1 pérola"},
        {AppLanguage::ptBR, 0, "0 pérolas"},    {AppLanguage::fr, 1, "1 perle"},
        {AppLanguage::fr, 0, "0 perle"},        {AppLanguage::fr, -3, "-3 perles"},
        {AppLanguage::fr, 2, "2 perles"},       {AppLanguage::fr, 12345, "12\u202F345 perles"},
        {AppLanguage::ko, 40, "진주 40개"},     {AppLanguage::ja, 40, "真珠40個"},
        {AppLanguage::zhHans, 40, "40 颗珍珠"}, {AppLanguage::zhHant, 40, "40 顆珍珠"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(makePondStrings(c.language).pearlsPrice(c.count), c.expected);
    }
}

TEST(PondStrings, PondFullAgreesWithTheCount) {
    const CountCase cases[] = {
        {AppLanguage::fr, 1,
         "Le bassin est complet (1 poisson). Confiez d’abord un adulte pour libérer de la place."},
        {AppLanguage::fr, 0,
         "Le bassin est complet (0 poisson). Confiez d’abord un adulte pour libérer de la place."},
        {AppLanguage::fr, 12,
         "Le bassin est complet (12 poissons). Confiez d’abord un adulte pour libérer de la place."},
        {AppLanguage::en, 1, "Your pond is full (1 fish). Rehome a grown fish first to make room."},
        {AppLanguage::de, 1,
         "Der Teich ist voll (1 Fisch). Bitte zuerst einen ausgewachsenen Fisch abgeben."},
        {AppLanguage::es, 1,
         "El estanque está lleno (1 pez). Cede primero un ejemplar adulto para hacer sitio."},
        {AppLanguage::ptBR, 1,
         "O lago atingiu a capacidade máxima (1 peixe). Doe um peixe adulto para abrir espaço."},
        {AppLanguage::it, 1,
         "Il laghetto è al completo (1 pesce). Affida prima un esemplare adulto per fare spazio."},
        {AppLanguage::de, 2,
         "Der Teich ist voll (2 Fische). Bitte zuerst einen ausgewachsenen Fisch abgeben."},
        {AppLanguage::es, 21,
         "El estanque está lleno (21 peces). Cede primero un ejemplar adulto para hacer sitio."},
        {AppLanguage::ja, 12, "池の定員（12匹）がいっぱいです。育った魚を先に譲って空きを作ってください。"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(makePondStrings(c.language).bannerPondFull(c.count), c.expected);
    }
}

struct TwoCountCase {
    AppLanguage language;
    std::int64_t first;
    std::int64_t second;
    std::string expected;
};

TEST(PondStrings, GenerationAndMealsLine) {
    const TwoCountCase cases[] = {
        {AppLanguage::en, 2, 1, "Gen 2 · 1 meal"},
        {AppLanguage::en, 2, 0, "Gen 2 · 0 meals"},
        {AppLanguage::de, 3, 1, "3. Gen. · 1 Mahlzeit"},
        {AppLanguage::de, 3, 0, "3. Gen. · 0 Mahlzeiten"},
        {AppLanguage::es, 3, 1, "Gen. 3 · 1 comida"},
        {AppLanguage::es, 3, 0, "Gen. 3 · 0 comidas"},
        {AppLanguage::ptBR, 3, 1, "3ª ger. · 1 refeição"},
        {AppLanguage::ptBR, 3, 0, "3ª ger. · 0 refeições"},
        {AppLanguage::it, 3, 1, "3ª gen. · 1 pasto"},
        {AppLanguage::it, 3, 0, "3ª gen. · 0 pasti"},
        {AppLanguage::fr, 3, 1, "Gén. 3 · 1 repas"},
        {AppLanguage::fr, 3, 7, "Gén. 3 · 7 repas"},
        {AppLanguage::ko, 3, 7, "3세대 · 먹이 7회"},
        {AppLanguage::ja, 3, 7, "第3世代・餌やり 7回"},
        {AppLanguage::zhHans, 3, 7, "第 3 代 · 投喂 7 次"},
        {AppLanguage::zhHant, 3, 7, "第 3 代 · 餵食 7 次"},
        {AppLanguage::en, -1, 54321, "Gen -1 · 54,321 meals"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(makePondStrings(c.language).fishGenAndMeals(c.first, c.second), c.expected);
    }
}

TEST(PondStrings, NotEnoughPearlsBanner) {
    const TwoCountCase cases[] = {
        {AppLanguage::en, 40, 12,
         "Not enough Moonlight Pearls (Need 40 · Have 12). Feed your koi or rehome an adult!"},
        {AppLanguage::fr, 40, -2,
         "Perles de lune insuffisantes (requises : 40 · disponibles : -2). Nourrissez vos koïs ou "
         "confiez un adulte !"},
        {AppLanguage::ko, 40, 12,
         "달빛 진주가 부족합니다 (필요: 40개 · 보유: 12개). 먹이를 주거나 성어를 분양해 보세요!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(makePondStrings(c.language).bannerNotEnoughPearls(c.first, c.second), c.expected);
    }
}

struct NamedCase {
    AppLanguage language;
    std::string name;
    std::int64_t number;
    std::string expected;
};

TEST(PondStrings, RehomedBannerPutsNameAndPearlsPerLanguage) {
    const NamedCase cases[] = {
        {AppLanguage::en, "“Mochi”", 1, "Rehomed “Mochi” to a caring collector for +1 Pearl."},
        {AppLanguage::fr, "Koï Kohaku", 1, "Koï Kohaku a rejoint un collectionneur passionné (+1 perle)."},
        {AppLanguage::fr, "« Mochi »", 2, "« Mochi » a rejoint un collectionneur passionné (+2 perles)."},
        {AppLanguage::de, "Goldstör", 1, "Goldstör in gute Hände abgegeben (+1 Perle)."},
        {AppLanguage::de, "Goldstör", 0, "Goldstör in gute Hände abgegeben (+0 Perlen)."},
        {AppLanguage::es, "Koi Tancho", 1, "Has cedido a Koi Tancho a un buen coleccionista por +1 perla."},
        {AppLanguage::ptBR, "Carpa", 5, "Carpa encontrou um novo lar e você recebeu 5 pérolas."},
        {AppLanguage::it, "Koi", 1, "Hai affidato Koi a un appassionato ricevendo +1 perla."},
        {AppLanguage::ko, "비단잉어", 30, "비단잉어 분양 완료 · 진주 30개를 받았습니다."},
        {AppLanguage::ko, "‘모모’", 1, "‘모모’ 분양 완료 · 진주 1개를 받았습니다."},
        {AppLanguage::zhHans, "锦鲤", 30, "已将锦鲤送往新家，获得 30 颗珍珠。"},
        {AppLanguage::ja, "「モモ」", 1234, "「モモ」を愛好家へ譲り、真珠を1,234個受け取りました。"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(makePondStrings(c.language).bannerSoldEarnedPearls(c.name, c.number), c.expected);
    }
}

TEST(PondStrings, DefaultGenerationTitleOrderAndOrdinals) {
    const NamedCase cases[] = {
        {AppLanguage::en, "Tancho Koi", 2, "Gen 2 Tancho Koi"},
        {AppLanguage::es, "Koi Tancho", 2, "Koi Tancho (Gen. 2)"},
        {AppLanguage::ptBR, "Carpa Tancho", 2, "Carpa Tancho (2ª ger.)"},
        {AppLanguage::it, "Koi Tancho", 2, "Koi Tancho (2ª gen.)"},
        {AppLanguage::de, "Tancho-Koi", 2, "2. Gen. Tancho-Koi"},
        {AppLanguage::fr, "Koï Tancho", 2, "Gén. 2 Koï Tancho"},
        {AppLanguage::ko, "단초 비단잉어", 2, "2세대 단초 비단잉어"},
        {AppLanguage::ja, "丹頂錦鯉", 2, "第2世代 丹頂錦鯉"},
        {AppLanguage::zhHans, "锦鲤", 2, "第 2 代锦鲤"},
        {AppLanguage::zhHant, "锦鲤", 2, "第 2 代锦鲤"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(makePondStrings(c.language).fishDefaultGenTitle(c.number, c.name), c.expected);
    }
    EXPECT_EQ(makePondStrings(AppLanguage::zhHans).pearlsPrice(7), "7 颗珍珠");
    EXPECT_EQ(makePondStrings(AppLanguage::zhHant).pearlsPrice(7), "7 顆珍珠");
}

struct QuoteCase {
    AppLanguage language;
    std::string editNickname;
    std::string adopted;
    std::string lockEnabled;
};

TEST(PondStrings, NamesAreQuotedInEachLanguagesMarks) {
    const QuoteCase cases[] = {
        {AppLanguage::en, "Edit nickname for X", "A new X has glided into your moonlit lake.",
         "X is now protected."},
        {AppLanguage::ko, "‘X’ 별명 수정", "달빛 연못에 새 식구가 들어왔습니다: ‘X’",
         "‘X’ 잠금을 설정했습니다."},
        {AppLanguage::ja, "「X」の名前を編集", "新しい仲間「X」が月光の湖へ泳ぎ出しました。",
         "「X」の保護ロックを設定しました。"},
        {AppLanguage::zhHans, "编辑“X”的昵称", "新伙伴“X”已悠然游入月光湖中。", "已为“X”开启珍藏保护锁。"},
        {AppLanguage::zhHant, "編輯「X」的暱稱", "新夥伴「X」已悠然游入月光湖畔。",
         "已為「X」啟用保護鎖定。"},
        {AppLanguage::de, "Rufnamen für X bearbeiten",
         "Neuzugang: Ein X gleitet nun durch den Mondscheinsee.", "Schutzsperre für X aktiviert."},
        {AppLanguage::fr, "Modifier le surnom de X", "Nouveau venu dans votre bassin au clair de lune : X.",
         "Protection activée pour « X »."},
        {AppLanguage::es, "Editar nombre de X", "Un nuevo X nada ya en tu estanque a la luz de la luna.",
         "Se ha activado la protección para X."},
        {AppLanguage::ptBR, "Editar apelido de X", "Novo peixe no seu lago ao luar: X.",
         "Bloqueio ativado para X."},
        {AppLanguage::it, "Modifica soprannome di X", "Un nuovo esemplare di X nuota ora nel tuo laghetto.",
         "Protezione attivata per X."},
    };
    for (const auto& c : cases) {
        const PondStrings pond = makePondStrings(c.language);
        EXPECT_EQ(pond.editNicknameA11y("X"), c.editNickname);
        EXPECT_EQ(pond.bannerAdoptedWelcome("X"), c.adopted);
        EXPECT_EQ(pond.bannerLockEnabled("X"), c.lockEnabled);
    }
    const PondStrings en = makePondStrings(AppLanguage::en);
    EXPECT_EQ(en.editNicknameA11y(""), "Edit nickname for ");
    EXPECT_EQ(en.bannerAdoptedWelcome(""), "A new  has glided into your moonlit lake.");
    EXPECT_EQ(en.bannerLockDisabled(" x "), " x  is no longer protected.");
    EXPECT_EQ(en.rosterTitle(0), "Pond Roster (0)");
    EXPECT_EQ(en.releaseForPearlsButton(12345), "Rehome +12,345");
}

void expectPairwiseDistinct(AppLanguage language, const char* what, const std::vector<LocaleText>& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            EXPECT_NE(texts[i], texts[j]) << what << " in language " << static_cast<int>(language);
        }
    }
}

TEST(PondStrings, ComparedTextsArePairwiseDistinctInEveryLanguage) {
    for (AppLanguage language : kLanguages) {
        const PondStrings p = makePondStrings(language);
        expectPairwiseDistinct(language, "stages",
                               {p.stageFry, p.stageJuvenile, p.stageAdult, p.stageJumboGoldfish,
                                p.stagePondGuardian, p.stageJumboMaster, p.stagePrimeLarge,
                                p.stageSwiftAdult});
        expectPairwiseDistinct(language, "species",
                               {p.speciesKohaku, p.speciesYamabuki, p.speciesSanke, p.speciesTancho,
                                p.speciesRyukin, p.speciesButterfly, p.speciesSturgeon, p.speciesGenericKoi});
        expectPairwiseDistinct(language, "trust",
                               {p.trustDeepBond, p.trustFriendly, p.trustWarmingUp, p.trustShy});
    }
}

TEST(PondStrings, FixedNumbersStayInTheirTexts) {
    for (AppLanguage language : kLanguages) {
        const PondStrings p = makePondStrings(language);
        EXPECT_EQ(p.adoptStarterFryButton.substr(0, 2), "+ ") << static_cast<int>(language);
        EXPECT_NE(p.adoptStarterFryButton.find("40"), std::string_view::npos) << static_cast<int>(language);
        EXPECT_NE(p.bannerResetStarter.find('7'), std::string_view::npos) << static_cast<int>(language);
        EXPECT_NE(p.shopSturgeonSubtitle.find("64"), std::string_view::npos) << static_cast<int>(language);
    }
}

} // namespace
