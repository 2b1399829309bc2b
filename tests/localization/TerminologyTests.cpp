#include "tests/localization/CountFormatters.h"
#include "tests/localization/LocaleTestSupport.h"
#include "tests/support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using L = AppLanguage;

// One concept's word in one language: once `words` are taken out of a text, none of `variants` may
// be left in it. `fixed` names the texts whose wording is given and keeps its own word.
struct Term {
    L language;
    const char* idea;
    std::vector<std::string> words;
    std::vector<std::string> variants;
    std::set<std::string> fixed = {};
};

const std::vector<Term> kTerms = {
    {L::en, "open at login", {"Open at Login"}, {"Start at Login", "Launch at Login", "Run at Login"}},
    {L::ko, "display", {"모니터"}, {"디스플레이"}, {"bundle.builtInDisplay", "bundle.builtInRetinaDisplay"}},
    {L::ko, "pond", {"연못"}, {"어항", "못 "}},
    {L::ko, "koi", {"비단잉어", "나비잉어"}, {"잉어"}, {"monitor.photoEffectWaterAndKoi"}},
    {L::ko, "timer", {"타이머"}, {"타이머 ", "시계"}, {"settings.desktopClockLabel"}},
    {L::ko, "settings", {"설정"}, {"환경설정", "세팅"}},
    {L::ko, "screen saver", {"화면 보호기"}, {"스크린세이버", "스크린 세이버", "보호기"}},
    {L::ko, "flip", {"반전"}, {"뒤집"}},
    {L::ja, "display", {"ディスプレイ"}, {"モニター", "画面"}, {"monitor.addPhotoCardSubtitle"}},
    {L::ja, "pond", {"池"}, {"ポンド"}},
    {L::ja, "koi", {"錦鯉", "胡蝶鯉"}, {"鯉", "コイ"}},
    {L::ja, "timer", {"タイマー"}, {"計時"}},
    {L::ja, "settings", {"設定"}, {"環境設定", "セッティング"}},
    {L::ja, "screen saver", {"スクリーンセーバー"}, {"セーバー", "スクリーン セーバー"}},
    {L::ja, "flip", {"反転"}, {"フリップ", "裏返"}},
    {L::zhHans, "display", {"显示器", "屏幕保护程序"}, {"屏幕", "屏"}, {"monitor.secondaryShortBadge"}},
    {L::zhHans, "pond", {"池塘"}, {"鱼池", "锦鲤池"}},
    {L::zhHans, "koi", {"锦鲤", "蝴蝶鲤"}, {"鲤鱼"}},
    {L::zhHans, "timer", {"计时"}, {"定时器", "计时器"}},
    {L::zhHans, "settings", {"设置"}, {"设定", "偏好"}},
    {L::zhHans, "screen saver", {"屏幕保护程序"}, {"屏保"}},
    {L::zhHans, "flip", {"翻转"}, {"镜像"}},
    {L::zhHant, "display", {"顯示器", "螢幕保護程式"}, {"螢幕", "畫面"}},
    {L::zhHant, "pond", {"池塘"}, {"魚池", "錦鯉池"}},
    {L::zhHant, "koi", {"錦鯉", "蝴蝶鯉"}, {"鯉魚"}},
    {L::zhHant, "timer", {"計時"}, {"計時器", "定時器"}},
    {L::zhHant, "settings", {"設定"}, {"設置", "偏好"}},
    {L::zhHant, "screen saver", {"螢幕保護程式"}, {"螢幕保護裝置", "屏保"}},
    {L::zhHant, "flip", {"翻轉"}, {"鏡像"}},
    {L::zhHant, "click", {"點按"}, {"按一下", "點一下"}},
    {L::de, "display", {"Display"}, {"Monitor", "Bildschirm "}},
    {L::de, "pond", {"Teich"}, {"Refugium", "Becken"}, {"pond.sheetTitle"}},
    {L::de, "koi", {"Koi"}, {"Karpfen"}},
    {L::de, "timer", {"Timer"}, {"Zeitgeber", "Zeitschaltuhr"}},
    {L::de, "settings", {"Einstellungen"}, {"Optionen", "Systemeinstellungen"}},
    {L::de, "screen saver", {"Bildschirmschoner"}, {"Schoner", "Bildschirmsperre"}},
    {L::de, "flip", {"spiegeln", "Spiegelung", "gespiegelt"}, {"umdrehen", "umgedreht", " wenden"}},
    {L::fr, "display", {"écran"}, {"moniteur", "affichage"}},
    {L::fr, "pond", {"bassin", "Bassin"}, {"étang", "Étang", "mare"}},
    {L::fr, "koi", {"koïs", "koï"}, {"carpe", "koi "}},
    {L::fr, "timer", {"minuteur", "Minuteur"}, {"minuterie", "Minuterie"}},
    {L::fr, "settings", {"Paramètres", "paramètres"}, {"Réglages", "réglages", "Préférences"}},
    {L::fr, "screen saver", {"économiseur d’écran", "Économiseur d’écran"}, {"économiseur", "Économiseur"}},
    {L::fr,
     "flip",
     {"inversé", "Inverser", "inversion"},
     {"Retourner", "Retourné", "retourné", "retournement"}},
    {L::es, "display", {"pantalla", "Pantalla"}, {"monitor", "Monitor"}},
    {L::es, "pond", {"estanque", "Estanque"}, {"charca", "Charca"}},
    {L::es, "koi", {"koi", "Koi"}, {"carpa", "Carpa"}},
    {L::es, "timer", {"temporizador", "Temporizador"}, {"cronómetro", "Cronómetro"}},
    {L::es,
     "settings",
     {"Ajustes", "ajustes"},
     {"Configuración", "configuración", "Preferencias"},
     {"settings.launchAtLoginApprovalHint", "desktop.coveredLxqt", "desktop.coveredCinnamon"}},
    {L::es,
     "screen saver",
     {"salvapantallas", "Salvapantallas"},
     {"protector de pantalla", "Protector de pantalla"}},
    {L::es, "flip", {"voltear", "Voltear", "volteo", "Volteada"}, {"invertir", "Invertir", "girar"}},
    {L::ptBR, "display", {"tela", "Tela"}, {"monitor", "Monitor"}},
    {L::ptBR, "pond", {"lago", "Lago"}, {"tanque", "Tanque", "laguinho"}},
    {L::ptBR, "koi", {"carpa", "Carpa"}, {"koi", "Koi"}},
    {L::ptBR, "timer", {"Temporizador", "temporizador"}, {"Timer", "timer"}},
    {L::ptBR, "settings", {"Configurações", "configurações"}, {"Ajustes", "ajustes", "Preferências"}},
    {L::ptBR,
     "screen saver",
     {"Protetor de Tela", "Protetor de tela", "protetor de tela"},
     {"Proteção", "proteção", "Protetor"}},
    {L::ptBR, "flip", {"Espelhar", "espelhar", "espelhado", "Espelhado"}, {"Inverter", "inverter", "Virar"}},
    {L::it, "display", {"schermo", "Schermo", "schermi"}, {"monitor", "Monitor", "display"}},
    {L::it, "pond", {"laghetto", "Laghetto"}, {"stagno", "Stagno", "vasca"}},
    {L::it, "koi", {"koi", "Koi"}, {"carpa", "carpe"}},
    {L::it, "timer", {"timer", "Timer"}, {"cronometro", "temporizzatore"}},
    {L::it, "settings", {"Impostazioni", "impostazioni"}, {"Preferenze", "preferenze"}},
    {L::it, "screen saver", {"salvaschermo", "Salvaschermo"}, {"screensaver", "Screensaver"}},
    {L::it,
     "flip",
     {"Rifletti", "Riflesso", "riflessione"},
     {"Capovolgi", "capovolt", "Specchia", "specchiat"}},
};

// What the formatters write around their arguments, called with short Latin arguments.
std::map<std::string, std::string> formattedTextsOf(AppLanguage language) {
    const AppLocaleStrings t = AppLocaleStrings::forLanguage(language);
    std::map<std::string, std::string> texts{
        {"menu.focusRunningTitle", t.menu.focusRunningTitle(24, 5)},
        {"menu.panoramaSyncedOption", t.menu.panoramaSyncedOption("X")},
        {"menu.primarySyncedOption", t.menu.primarySyncedOption("X")},
        {"menu.thisDisplayOnlyPrefix", t.menu.thisDisplayOnlyPrefix("X")},
        {"menu.displayBackdropHeader(main)", t.menu.displayBackdropHeader(true, "X")},
        {"menu.displayBackdropHeader(other)", t.menu.displayBackdropHeader(false, "X")},
        {"menu.displayFallbackName", t.menu.displayFallbackName(2)},
        {"monitor.secondaryIndexedBadge", t.monitor.secondaryIndexedBadge(2)},
        {"monitor.menuChangePhoto", t.monitor.menuChangePhoto("X")},
        {"monitor.customPhotoNamed", t.monitor.customPhotoNamed("X")},
        {"monitor.panoramaSuffix", t.monitor.panoramaSuffix("X")},
        {"pond.editNicknameA11y", t.pond.editNicknameA11y("X")},
        {"pond.bannerLockEnabled", t.pond.bannerLockEnabled("X")},
        {"pond.bannerLockDisabled", t.pond.bannerLockDisabled("X")},
        {"pond.bannerAdoptedWelcome", t.pond.bannerAdoptedWelcome("X")},
        {"settings.languageAutoOption", t.settings.languageAutoOption("X")},
        {"toast.appliedSceneToMonitor", t.toast.appliedSceneToMonitor("X", "Y")},
        {"toast.flippedMonitor", t.toast.flippedMonitor("X")},
        {"toast.unflippedMonitor", t.toast.unflippedMonitor("X")},
        {"toast.changedMonitorScene", t.toast.changedMonitorScene("X")},
        {"toast.changedMonitorTheme", t.toast.changedMonitorTheme("X")},
        {"system.orvantaMoveTitle", t.system.orvantaMoveTitle("X")},
        {"system.orvantaMoveFailedMessage", t.system.orvantaMoveFailedMessage("X")},
    };
    for (const auto& formatter : locale_test::countFormatters()) {
        for (std::int64_t count : {1, 5}) {
            texts.emplace(std::string(formatter.name) + "(" + std::to_string(count) + ")",
                          formatter.format(t, count));
        }
    }
    return texts;
}

// Every text of a language, fixed or formatted, says a concept with the one word chosen for it.
TEST(TerminologyTest, EachLanguageUsesOneWordPerConcept) {
    for (const Term& term : kTerms) {
        std::map<std::string, std::string> texts = textsOf(term.language);
        texts.merge(formattedTextsOf(term.language));
        for (const auto& [field, text] : texts) {
            if (term.fixed.contains(field)) {
                continue;
            }
            std::string rest = text;
            for (const std::string& word : term.words) {
                for (auto at = rest.find(word); at != std::string::npos; at = rest.find(word, at)) {
                    rest.replace(at, word.size(), "\x01");
                }
            }
            for (const std::string& variant : term.variants) {
                EXPECT_EQ(rest.find(variant), std::string::npos)
                    << rawValue(term.language) << " " << term.idea << " " << field << ": " << text;
            }
        }
    }
}

// The switch that starts Nimbrel with the session has one name: the tray's, the settings', and the
// README's.
TEST(TerminologyTest, TheLoginSwitchHasOneNameInTheTrayTheSettingsAndTheReadme) {
    for (const AppLanguage language : kAllAppLanguages) {
        const AppLocaleStrings t = AppLocaleStrings::forLanguage(language);
        EXPECT_EQ(t.menu.launchAtLogin, t.settings.launchAtLoginLabel) << rawValue(language);
    }
    const std::string readme = test_support::slurp(NIMBREL_SOURCE_DIR "/README.md");
    const std::string name(AppLocaleStrings::forLanguage(AppLanguage::en).menu.launchAtLogin);
    EXPECT_NE(readme.find('"' + name + '"'), std::string::npos) << name;
}

} // namespace
