#include "shared/localization/AppLocaleStrings+Settings.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using app_locale::makeSettingsStrings;

constexpr AppLanguage kLanguages[] = {
    AppLanguage::en, AppLanguage::ko, AppLanguage::ja, AppLanguage::zhHans, AppLanguage::zhHant,
    AppLanguage::de, AppLanguage::fr, AppLanguage::es, AppLanguage::ptBR,   AppLanguage::it};

struct IdleCase {
    AppLanguage language;
    std::int64_t minutes;
    std::string expected;
};

TEST(SettingsStrings, IdleMinutesHaveOneFormForEveryNumber) {
    const IdleCase cases[] = {
        {AppLanguage::en, 1, "After 1 min"},
        {AppLanguage::en, 0, "After 0 min"},
        {AppLanguage::en, -5, "After -5 min"},
        {AppLanguage::en, 1234567, "After 1,234,567 min"},
        {AppLanguage::de, 1, "Nach 1 Min."},
        {AppLanguage::zhHans, 1, "1 分钟后"},
        {AppLanguage::zhHant, 1, "閒置 1 分鐘後"},
        {AppLanguage::ko, 1, "1분 후"},
        {AppLanguage::ja, 1, "1分後"},
        {AppLanguage::fr, 10, "Après 10 min"},
        {AppLanguage::fr, 1, "Après 1 min"},
        {AppLanguage::es, 3, "Tras 3 min"},
        {AppLanguage::it, 5, "Dopo 5 min"},
        {AppLanguage::ptBR, 10, "Após 10 min"},
        {AppLanguage::en, std::numeric_limits<std::int64_t>::min(), "After -9,223,372,036,854,775,808 min"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(makeSettingsStrings(c.language).saverIdleMinutes(c.minutes), c.expected) << c.minutes;
    }
}

struct AutoOptionCase {
    AppLanguage language;
    std::string name;
    std::string expected;
};

TEST(SettingsStrings, SystemDefaultOptionWrapsTheNameUnchanged) {
    const AutoOptionCase cases[] = {
        {AppLanguage::en, "English", "System Default (English)"},
        {AppLanguage::en, "", "System Default ()"},
        {AppLanguage::en, " 日本語 ", "System Default ( 日本語 )"},
        {AppLanguage::zhHans, "English", "跟随系统（English）"},
        {AppLanguage::zhHant, "한국어", "系統預設值（한국어）"},
        {AppLanguage::ko, "English", "시스템 기본값 (English)"},
        {AppLanguage::ja, "English", "システム標準（English）"},
        {AppLanguage::de, "Deutsch", "Systemstandard (Deutsch)"},
        {AppLanguage::fr, "Français", "Par défaut du système (Français)"},
        {AppLanguage::es, "Español", "Idioma del sistema (Español)"},
        {AppLanguage::ptBR, "Português", "Padrão do sistema (Português)"},
        {AppLanguage::it, "Italiano", "Predefinita di sistema (Italiano)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(makeSettingsStrings(c.language).languageAutoOption(c.name), c.expected);
    }
}

TEST(SettingsStrings, StartupHintNamesTheProductInEveryLanguage) {
    for (AppLanguage language : kLanguages) {
        EXPECT_NE(makeSettingsStrings(language).launchAtLoginApprovalHint.find("Nimbrel"),
                  std::string_view::npos)
            << static_cast<int>(language);
    }
}

} // namespace
