#include "tests/localization/CountFormatters.h"

#include "shared/localization/AppLocalization.h"
#include "shared/localization/LocaleFormat.h"

#include <gtest/gtest.h>
#include <unicode/uclean.h>
#include <unicode/uloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace {

using app_locale::Count;
using app_locale::PluralCategory;

// Each count formatter in each language: the text for a count taking the "one" form and for any other
// count, with "#" where the count stands. An empty "one" text means the language has a single form.
struct PluralRow {
    std::string_view formatter;
    AppLanguage language;
    std::string_view one;
    std::string_view other;
};

constexpr PluralRow kPluralTable[] = {
    // gallery.editionCount
    {"gallery.editionCount", AppLanguage::en, "# Edition", "# Editions"},
    {"gallery.editionCount", AppLanguage::ko, "", "#개 에디션"},
    {"gallery.editionCount", AppLanguage::ja, "", "# エディション"},
    {"gallery.editionCount", AppLanguage::zhHans, "", "# 款主题"},
    {"gallery.editionCount", AppLanguage::zhHant, "", "# 款主題"},
    {"gallery.editionCount", AppLanguage::de, "# Edition", "# Editionen"},
    {"gallery.editionCount", AppLanguage::fr, "# édition", "# éditions"},
    {"gallery.editionCount", AppLanguage::es, "# edición", "# ediciones"},
    {"gallery.editionCount", AppLanguage::ptBR, "# edição", "# edições"},
    {"gallery.editionCount", AppLanguage::it, "# edizione", "# edizioni"},
    // gallery.sceneIncludedCount
    {"gallery.sceneIncludedCount", AppLanguage::en, "# Scene Included", "# Scenes Included"},
    {"gallery.sceneIncludedCount", AppLanguage::ko, "", "#개 장면 수록"},
    {"gallery.sceneIncludedCount", AppLanguage::ja, "", "# シーン収録"},
    {"gallery.sceneIncludedCount", AppLanguage::zhHans, "", "收录 # 个场景"},
    {"gallery.sceneIncludedCount", AppLanguage::zhHant, "", "收錄 # 個場景"},
    {"gallery.sceneIncludedCount", AppLanguage::de, "# Szene enthalten", "# Szenen enthalten"},
    {"gallery.sceneIncludedCount", AppLanguage::fr, "# scène", "# scènes"},
    {"gallery.sceneIncludedCount", AppLanguage::es, "# escena", "# escenas"},
    {"gallery.sceneIncludedCount", AppLanguage::ptBR, "# cena", "# cenas"},
    {"gallery.sceneIncludedCount", AppLanguage::it, "# scena inclusa", "# scene incluse"},
    // gallery.sceneBadgeCount
    {"gallery.sceneBadgeCount", AppLanguage::en, "# Scene", "# Scenes"},
    {"gallery.sceneBadgeCount", AppLanguage::ko, "", "#개 장면"},
    {"gallery.sceneBadgeCount", AppLanguage::ja, "", "# シーン"},
    {"gallery.sceneBadgeCount", AppLanguage::zhHans, "", "# 个场景"},
    {"gallery.sceneBadgeCount", AppLanguage::zhHant, "", "# 個場景"},
    {"gallery.sceneBadgeCount", AppLanguage::de, "# Szene", "# Szenen"},
    {"gallery.sceneBadgeCount", AppLanguage::fr, "# scène", "# scènes"},
    {"gallery.sceneBadgeCount", AppLanguage::es, "# escena", "# escenas"},
    {"gallery.sceneBadgeCount", AppLanguage::ptBR, "# cena", "# cenas"},
    {"gallery.sceneBadgeCount", AppLanguage::it, "# scena", "# scene"},
    // mixer.pondSummaryBadge(coins)
    {"mixer.pondSummaryBadge(coins)", AppLanguage::en, "3/12 Koi · # Pearl", "3/12 Koi · # Pearls"},
    {"mixer.pondSummaryBadge(coins)", AppLanguage::ko, "", "3/12마리 · 진주 #개"},
    {"mixer.pondSummaryBadge(coins)", AppLanguage::ja, "", "3/12匹・真珠#個"},
    {"mixer.pondSummaryBadge(coins)", AppLanguage::zhHans, "", "3/12 尾 · # 颗珍珠"},
    {"mixer.pondSummaryBadge(coins)", AppLanguage::zhHant, "", "3/12 尾 · # 顆珍珠"},
    {"mixer.pondSummaryBadge(coins)", AppLanguage::de, "3/12 Koi · # Perle", "3/12 Koi · # Perlen"},
    {"mixer.pondSummaryBadge(coins)", AppLanguage::fr, "3/12 koïs · # perle", "3/12 koïs · # perles"},
    {"mixer.pondSummaryBadge(coins)", AppLanguage::es, "3/12 kois · # perla", "3/12 kois · # perlas"},
    {"mixer.pondSummaryBadge(coins)", AppLanguage::ptBR, "3/12 carpas · # pérola", "3/12 carpas · # pérolas"},
    {"mixer.pondSummaryBadge(coins)", AppLanguage::it, "3/12 koi · # perla", "3/12 koi · # perle"},
    // mixer.pondSummaryBadge(capacity)
    {"mixer.pondSummaryBadge(capacity)", AppLanguage::en, "0/# Koi · 40 Pearls", "0/# Koi · 40 Pearls"},
    {"mixer.pondSummaryBadge(capacity)", AppLanguage::ko, "", "0/#마리 · 진주 40개"},
    {"mixer.pondSummaryBadge(capacity)", AppLanguage::ja, "", "0/#匹・真珠40個"},
    {"mixer.pondSummaryBadge(capacity)", AppLanguage::zhHans, "", "0/# 尾 · 40 颗珍珠"},
    {"mixer.pondSummaryBadge(capacity)", AppLanguage::zhHant, "", "0/# 尾 · 40 顆珍珠"},
    {"mixer.pondSummaryBadge(capacity)", AppLanguage::de, "0/# Koi · 40 Perlen", "0/# Koi · 40 Perlen"},
    {"mixer.pondSummaryBadge(capacity)", AppLanguage::fr, "0/# koï · 40 perles", "0/# koïs · 40 perles"},
    {"mixer.pondSummaryBadge(capacity)", AppLanguage::es, "0/# koi · 40 perlas", "0/# kois · 40 perlas"},
    {"mixer.pondSummaryBadge(capacity)", AppLanguage::ptBR, "0/# carpa · 40 pérolas",
     "0/# carpas · 40 pérolas"},
    {"mixer.pondSummaryBadge(capacity)", AppLanguage::it, "0/# koi · 40 perle", "0/# koi · 40 perle"},
    // mixer.resynthArrangedSummary
    {"mixer.resynthArrangedSummary", AppLanguage::en, "K Music Box · # note", "K Music Box · # notes"},
    {"mixer.resynthArrangedSummary", AppLanguage::ko, "", "K 오르골 편곡 · 음표 #개"},
    {"mixer.resynthArrangedSummary", AppLanguage::ja, "", "K オルゴール編曲・#音"},
    {"mixer.resynthArrangedSummary", AppLanguage::zhHans, "", "K八音盒改编 · # 个音符"},
    {"mixer.resynthArrangedSummary", AppLanguage::zhHant, "", "K音樂盒改編 · # 個音符"},
    {"mixer.resynthArrangedSummary", AppLanguage::de, "K-Spieluhr · # Note", "K-Spieluhr · # Noten"},
    {"mixer.resynthArrangedSummary", AppLanguage::fr, "Boîte à musique en K · # note",
     "Boîte à musique en K · # notes"},
    {"mixer.resynthArrangedSummary", AppLanguage::es, "Caja de música en K · # nota",
     "Caja de música en K · # notas"},
    {"mixer.resynthArrangedSummary", AppLanguage::ptBR, "Caixinha de música em K · # nota",
     "Caixinha de música em K · # notas"},
    {"mixer.resynthArrangedSummary", AppLanguage::it, "Carillon in K · # nota", "Carillon in K · # note"},
    // monitor.fishCountInline
    {"monitor.fishCountInline", AppLanguage::en, "· # Koi", "· # Koi"},
    {"monitor.fishCountInline", AppLanguage::ko, "", "· 비단잉어 #마리"},
    {"monitor.fishCountInline", AppLanguage::ja, "", "・錦鯉 #匹"},
    {"monitor.fishCountInline", AppLanguage::zhHans, "", "· # 尾锦鲤"},
    {"monitor.fishCountInline", AppLanguage::zhHant, "", "· 錦鯉 # 尾"},
    {"monitor.fishCountInline", AppLanguage::de, "· # Koi", "· # Koi"},
    {"monitor.fishCountInline", AppLanguage::fr, "· # koï", "· # koïs"},
    {"monitor.fishCountInline", AppLanguage::es, "· # koi", "· # kois"},
    {"monitor.fishCountInline", AppLanguage::ptBR, "· # carpa", "· # carpas"},
    {"monitor.fishCountInline", AppLanguage::it, "· # koi", "· # koi"},
    // monitor.fishCountCompact
    {"monitor.fishCountCompact", AppLanguage::en, "# Koi", "# Koi"},
    {"monitor.fishCountCompact", AppLanguage::ko, "", "#마리"},
    {"monitor.fishCountCompact", AppLanguage::ja, "", "#匹"},
    {"monitor.fishCountCompact", AppLanguage::zhHans, "", "# 尾"},
    {"monitor.fishCountCompact", AppLanguage::zhHant, "", "# 尾"},
    {"monitor.fishCountCompact", AppLanguage::de, "# Koi", "# Koi"},
    {"monitor.fishCountCompact", AppLanguage::fr, "# koï", "# koïs"},
    {"monitor.fishCountCompact", AppLanguage::es, "# koi", "# kois"},
    {"monitor.fishCountCompact", AppLanguage::ptBR, "# carpa", "# carpas"},
    {"monitor.fishCountCompact", AppLanguage::it, "# koi", "# koi"},
    // pond.rosterTitle
    {"pond.rosterTitle", AppLanguage::en, "Pond Roster (#)", "Pond Roster (#)"},
    {"pond.rosterTitle", AppLanguage::ko, "", "연못 물고기 목록 (#)"},
    {"pond.rosterTitle", AppLanguage::ja, "", "池の魚一覧 (#)"},
    {"pond.rosterTitle", AppLanguage::zhHans, "", "池中鱼谱（#）"},
    {"pond.rosterTitle", AppLanguage::zhHant, "", "池中魚隻名冊（#）"},
    {"pond.rosterTitle", AppLanguage::de, "Teichbestand (#)", "Teichbestand (#)"},
    {"pond.rosterTitle", AppLanguage::fr, "Poissons du bassin (#)", "Poissons du bassin (#)"},
    {"pond.rosterTitle", AppLanguage::es, "Peces del estanque (#)", "Peces del estanque (#)"},
    {"pond.rosterTitle", AppLanguage::ptBR, "Peixes no lago (#)", "Peixes no lago (#)"},
    {"pond.rosterTitle", AppLanguage::it, "Abitanti del laghetto (#)", "Abitanti del laghetto (#)"},
    // pond.pearlsPrice
    {"pond.pearlsPrice", AppLanguage::en, "# Pearl", "# Pearls"},
    {"pond.pearlsPrice", AppLanguage::ko, "", "진주 #개"},
    {"pond.pearlsPrice", AppLanguage::ja, "", "真珠#個"},
    {"pond.pearlsPrice", AppLanguage::zhHans, "", "# 颗珍珠"},
    {"pond.pearlsPrice", AppLanguage::zhHant, "", "# 顆珍珠"},
    {"pond.pearlsPrice", AppLanguage::de, "# Perle", "# Perlen"},
    {"pond.pearlsPrice", AppLanguage::fr, "# perle", "# perles"},
    {"pond.pearlsPrice", AppLanguage::es, "# perla", "# perlas"},
    {"pond.pearlsPrice", AppLanguage::ptBR, "# pérola", "# pérolas"},
    {"pond.pearlsPrice", AppLanguage::it, "# perla", "# perle"},
    // pond.fishGenAndMeals
    {"pond.fishGenAndMeals", AppLanguage::en, "Gen 3 · # meal", "Gen 3 · # meals"},
    {"pond.fishGenAndMeals", AppLanguage::ko, "", "3세대 · 먹이 #회"},
    {"pond.fishGenAndMeals", AppLanguage::ja, "", "第3世代・餌やり #回"},
    {"pond.fishGenAndMeals", AppLanguage::zhHans, "", "第 3 代 · 投喂 # 次"},
    {"pond.fishGenAndMeals", AppLanguage::zhHant, "", "第 3 代 · 餵食 # 次"},
    {"pond.fishGenAndMeals", AppLanguage::de, "3. Gen. · # Mahlzeit", "3. Gen. · # Mahlzeiten"},
    {"pond.fishGenAndMeals", AppLanguage::fr, "Gén. 3 · # repas", "Gén. 3 · # repas"},
    {"pond.fishGenAndMeals", AppLanguage::es, "Gen. 3 · # comida", "Gen. 3 · # comidas"},
    {"pond.fishGenAndMeals", AppLanguage::ptBR, "3ª ger. · # refeição", "3ª ger. · # refeições"},
    {"pond.fishGenAndMeals", AppLanguage::it, "3ª gen. · # pasto", "3ª gen. · # pasti"},
    // pond.releaseForPearlsButton
    {"pond.releaseForPearlsButton", AppLanguage::en, "Rehome +#", "Rehome +#"},
    {"pond.releaseForPearlsButton", AppLanguage::ko, "", "분양 +#"},
    {"pond.releaseForPearlsButton", AppLanguage::ja, "", "譲る +#"},
    {"pond.releaseForPearlsButton", AppLanguage::zhHans, "", "结缘送养 +#"},
    {"pond.releaseForPearlsButton", AppLanguage::zhHant, "", "送養 +#"},
    {"pond.releaseForPearlsButton", AppLanguage::de, "Abgeben +#", "Abgeben +#"},
    {"pond.releaseForPearlsButton", AppLanguage::fr, "Confier +#", "Confier +#"},
    {"pond.releaseForPearlsButton", AppLanguage::es, "Ceder +#", "Ceder +#"},
    {"pond.releaseForPearlsButton", AppLanguage::ptBR, "Doar +#", "Doar +#"},
    {"pond.releaseForPearlsButton", AppLanguage::it, "Affida +#", "Affida +#"},
    // pond.bannerSoldEarnedPearls
    {"pond.bannerSoldEarnedPearls", AppLanguage::en, "Rehomed Kohaku to a caring collector for +# Pearl.",
     "Rehomed Kohaku to a caring collector for +# Pearls."},
    {"pond.bannerSoldEarnedPearls", AppLanguage::ko, "", "Kohaku 분양 완료 · 진주 #개를 받았습니다."},
    {"pond.bannerSoldEarnedPearls", AppLanguage::ja, "", "Kohakuを愛好家へ譲り、真珠を#個受け取りました。"},
    {"pond.bannerSoldEarnedPearls", AppLanguage::zhHans, "", "已将Kohaku送往新家，获得 # 颗珍珠。"},
    {"pond.bannerSoldEarnedPearls", AppLanguage::zhHant, "",
     "已將Kohaku送養給悉心照料的收藏家，獲得 # 顆珍珠。"},
    {"pond.bannerSoldEarnedPearls", AppLanguage::de, "Kohaku in gute Hände abgegeben (+# Perle).",
     "Kohaku in gute Hände abgegeben (+# Perlen)."},
    {"pond.bannerSoldEarnedPearls", AppLanguage::fr,
     "Kohaku a rejoint un collectionneur passionné (+# perle).",
     "Kohaku a rejoint un collectionneur passionné (+# perles)."},
    {"pond.bannerSoldEarnedPearls", AppLanguage::es,
     "Has cedido a Kohaku a un buen coleccionista por +# perla.",
     "Has cedido a Kohaku a un buen coleccionista por +# perlas."},
    {"pond.bannerSoldEarnedPearls", AppLanguage::ptBR,
     "Kohaku encontrou um novo lar e você recebeu # pérola.",
     "Kohaku encontrou um novo lar e você recebeu # pérolas."},
    {"pond.bannerSoldEarnedPearls", AppLanguage::it,
     "Hai affidato Kohaku a un appassionato ricevendo +# perla.",
     "Hai affidato Kohaku a un appassionato ricevendo +# perle."},
    // pond.bannerPondFull
    {"pond.bannerPondFull", AppLanguage::en,
     "Your pond is full (# fish). Rehome a grown fish first to make room.",
     "Your pond is full (# fish). Rehome a grown fish first to make room."},
    {"pond.bannerPondFull", AppLanguage::ko, "",
     "연못 정원(#마리)이 가득 찼습니다. 다 키운 물고기를 먼저 분양 보내 자리를 마련해 주세요."},
    {"pond.bannerPondFull", AppLanguage::ja, "",
     "池の定員（#匹）がいっぱいです。育った魚を先に譲って空きを作ってください。"},
    {"pond.bannerPondFull", AppLanguage::zhHans, "",
     "池塘已满（上限 # 尾）。请先送养成鱼，为新成员腾出空间。"},
    {"pond.bannerPondFull", AppLanguage::zhHant, "",
     "池塘名額已滿（上限 # 尾）。請先將長成的魚隻送養，以騰出空間。"},
    {"pond.bannerPondFull", AppLanguage::de,
     "Der Teich ist voll (# Fisch). Bitte zuerst einen ausgewachsenen Fisch abgeben.",
     "Der Teich ist voll (# Fische). Bitte zuerst einen ausgewachsenen Fisch abgeben."},
    {"pond.bannerPondFull", AppLanguage::fr,
     "Le bassin est complet (# poisson). Confiez d’abord un adulte pour libérer de la place.",
     "Le bassin est complet (# poissons). Confiez d’abord un adulte pour libérer de la place."},
    {"pond.bannerPondFull", AppLanguage::es,
     "El estanque está lleno (# pez). Cede primero un ejemplar adulto para hacer sitio.",
     "El estanque está lleno (# peces). Cede primero un ejemplar adulto para hacer sitio."},
    {"pond.bannerPondFull", AppLanguage::ptBR,
     "O lago atingiu a capacidade máxima (# peixe). Doe um peixe adulto para abrir espaço.",
     "O lago atingiu a capacidade máxima (# peixes). Doe um peixe adulto para abrir espaço."},
    {"pond.bannerPondFull", AppLanguage::it,
     "Il laghetto è al completo (# pesce). Affida prima un esemplare adulto per fare spazio.",
     "Il laghetto è al completo (# pesci). Affida prima un esemplare adulto per fare spazio."},
    // pond.bannerNotEnoughPearls
    {"pond.bannerNotEnoughPearls", AppLanguage::en,
     "Not enough Moonlight Pearls (Need # · Have 3). Feed your koi or rehome an adult!",
     "Not enough Moonlight Pearls (Need # · Have 3). Feed your koi or rehome an adult!"},
    {"pond.bannerNotEnoughPearls", AppLanguage::ko, "",
     "달빛 진주가 부족합니다 (필요: #개 · 보유: 3개). 먹이를 주거나 성어를 분양해 보세요!"},
    {"pond.bannerNotEnoughPearls", AppLanguage::ja, "",
     "月光の真珠が足りません（必要：#個・所持：3個）。餌をあげるか成魚を譲ってみましょう！"},
    {"pond.bannerNotEnoughPearls", AppLanguage::zhHans, "",
     "月光珍珠不足（需要 # 颗 · 现有 3 颗）。快去投喂鱼儿或送养成鱼吧！"},
    {"pond.bannerNotEnoughPearls", AppLanguage::zhHant, "",
     "月光珍珠不足（需要 # 顆 · 目前持有 3 顆）。試著餵食錦鯉或送養成魚吧！"},
    {"pond.bannerNotEnoughPearls", AppLanguage::de,
     "Nicht genug Mondschein-Perlen (benötigt: # · vorhanden: 3). Koi füttern oder ausgewachsene Fische "
     "abgeben!",
     "Nicht genug Mondschein-Perlen (benötigt: # · vorhanden: 3). Koi füttern oder ausgewachsene Fische "
     "abgeben!"},
    {"pond.bannerNotEnoughPearls", AppLanguage::fr,
     "Perles de lune insuffisantes (requises : # · disponibles : 3). Nourrissez vos koïs ou confiez un "
     "adulte !",
     "Perles de lune insuffisantes (requises : # · disponibles : 3). Nourrissez vos koïs ou confiez un "
     "adulte !"},
    {"pond.bannerNotEnoughPearls", AppLanguage::es,
     "No tienes suficientes perlas lunares (necesitas # · tienes 3). ¡Alimenta a tus kois o cede un adulto!",
     "No tienes suficientes perlas lunares (necesitas # · tienes 3). ¡Alimenta a tus kois o cede un adulto!"},
    {"pond.bannerNotEnoughPearls", AppLanguage::ptBR,
     "Pérolas do luar insuficientes (necessárias: # · você tem: 3). Alimente suas carpas ou doe um adulto!",
     "Pérolas do luar insuficientes (necessárias: # · você tem: 3). Alimente suas carpas ou doe um adulto!"},
    {"pond.bannerNotEnoughPearls", AppLanguage::it,
     "Perle di luna insufficienti (richieste: # · disponibili: 3). Nutri le koi o affida un adulto!",
     "Perle di luna insufficienti (richieste: # · disponibili: 3). Nutri le koi o affida un adulto!"},
    // settings.saverIdleMinutes
    {"settings.saverIdleMinutes", AppLanguage::en, "After # min", "After # min"},
    {"settings.saverIdleMinutes", AppLanguage::ko, "", "#분 후"},
    {"settings.saverIdleMinutes", AppLanguage::ja, "", "#分後"},
    {"settings.saverIdleMinutes", AppLanguage::zhHans, "", "# 分钟后"},
    {"settings.saverIdleMinutes", AppLanguage::zhHant, "", "閒置 # 分鐘後"},
    {"settings.saverIdleMinutes", AppLanguage::de, "Nach # Min.", "Nach # Min."},
    {"settings.saverIdleMinutes", AppLanguage::fr, "Après # min", "Après # min"},
    {"settings.saverIdleMinutes", AppLanguage::es, "Tras # min", "Tras # min"},
    {"settings.saverIdleMinutes", AppLanguage::ptBR, "Após # min", "Após # min"},
    {"settings.saverIdleMinutes", AppLanguage::it, "Dopo # min", "Dopo # min"},
    // system.errImportPartialFailed
    {"system.errImportPartialFailed", AppLanguage::en, "Could not import # file: D",
     "Could not import # files: D"},
    {"system.errImportPartialFailed", AppLanguage::ko, "", "파일 #개를 가져오지 못했습니다: D"},
    {"system.errImportPartialFailed", AppLanguage::ja, "", "# 件のファイルを読み込めませんでした：D"},
    {"system.errImportPartialFailed", AppLanguage::zhHans, "", "有 # 个文件无法导入：D"},
    {"system.errImportPartialFailed", AppLanguage::zhHant, "", "有 # 個檔案無法匯入：D"},
    {"system.errImportPartialFailed", AppLanguage::de, "# Datei konnte nicht importiert werden: D",
     "# Dateien konnten nicht importiert werden: D"},
    {"system.errImportPartialFailed", AppLanguage::fr, "Impossible d’importer # fichier : D",
     "Impossible d’importer # fichiers : D"},
    {"system.errImportPartialFailed", AppLanguage::es, "No se pudo importar # archivo: D",
     "No se pudieron importar # archivos: D"},
    {"system.errImportPartialFailed", AppLanguage::ptBR, "Não foi possível importar # arquivo: D",
     "Não foi possível importar # arquivos: D"},
    {"system.errImportPartialFailed", AppLanguage::it, "Impossibile importare # file: D",
     "Impossibile importare # file: D"},
    // toast.focusStarted
    {"toast.focusStarted", AppLanguage::en, "#-minute focus timer started", "#-minute focus timer started"},
    {"toast.focusStarted", AppLanguage::ko, "", "#분 집중 타이머가 시작되었습니다"},
    {"toast.focusStarted", AppLanguage::ja, "", "#分の集中タイマーを開始しました"},
    {"toast.focusStarted", AppLanguage::zhHans, "", "已开启 # 分钟专注计时"},
    {"toast.focusStarted", AppLanguage::zhHant, "", "已啟動 # 分鐘專注計時器"},
    {"toast.focusStarted", AppLanguage::de, "#-Minuten-Fokus-Timer gestartet",
     "#-Minuten-Fokus-Timer gestartet"},
    {"toast.focusStarted", AppLanguage::fr, "Minuteur de concentration de # min démarré",
     "Minuteur de concentration de # min démarré"},
    {"toast.focusStarted", AppLanguage::es, "Temporizador de concentración de # min iniciado",
     "Temporizador de concentración de # min iniciado"},
    {"toast.focusStarted", AppLanguage::ptBR, "Temporizador de foco de # min iniciado",
     "Temporizador de foco de # min iniciado"},
    {"toast.focusStarted", AppLanguage::it, "Timer di concentrazione da # min avviato",
     "Timer di concentrazione da # min avviato"},
    // bundle.errArchiveTooLarge
    {"bundle.errArchiveTooLarge", AppLanguage::en, "Archive size exceeds the # MB limit.",
     "Archive size exceeds the # MB limit."},
    {"bundle.errArchiveTooLarge", AppLanguage::ko, "", "아카이브 용량이 허용 한도(#MB)를 초과합니다."},
    {"bundle.errArchiveTooLarge", AppLanguage::ja, "", "アーカイブのサイズが上限 (# MB) を超えています。"},
    {"bundle.errArchiveTooLarge", AppLanguage::zhHans, "", "归档文件大小超出上限（# MB）。"},
    {"bundle.errArchiveTooLarge", AppLanguage::zhHant, "", "封存檔大小超過 # MB 上限。"},
    {"bundle.errArchiveTooLarge", AppLanguage::de, "Die Archivgröße überschreitet das Limit von # MB.",
     "Die Archivgröße überschreitet das Limit von # MB."},
    {"bundle.errArchiveTooLarge", AppLanguage::fr,
     "La taille de l’archive dépasse la limite autorisée (# Mo).",
     "La taille de l’archive dépasse la limite autorisée (# Mo)."},
    {"bundle.errArchiveTooLarge", AppLanguage::es, "El tamaño del archivo supera el límite permitido (# MB).",
     "El tamaño del archivo supera el límite permitido (# MB)."},
    {"bundle.errArchiveTooLarge", AppLanguage::ptBR, "O tamanho do arquivo excede o limite máximo de # MB.",
     "O tamanho do arquivo excede o limite máximo de # MB."},
    {"bundle.errArchiveTooLarge", AppLanguage::it,
     "La dimensione dell’archivio supera il limite consentito (# MB).",
     "La dimensione dell’archivio supera il limite consentito (# MB)."},
    // bundle.errArchiveTooManyFiles
    {"bundle.errArchiveTooManyFiles", AppLanguage::en,
     "Archive file count (#) exceeds the maximum limit (3).",
     "Archive file count (#) exceeds the maximum limit (3)."},
    {"bundle.errArchiveTooManyFiles", AppLanguage::ko, "",
     "아카이브 내부 파일 개수(#개)가 허용 한도(3개)를 초과합니다."},
    {"bundle.errArchiveTooManyFiles", AppLanguage::ja, "",
     "アーカイブ内のファイル数 (# 個) が上限 (3 個) を超えています。"},
    {"bundle.errArchiveTooManyFiles", AppLanguage::zhHans, "", "归档内文件数量（# 个）超出上限（3 个）。"},
    {"bundle.errArchiveTooManyFiles", AppLanguage::zhHant, "",
     "封存檔內含檔案數量（# 個）超過上限（3 個）。"},
    {"bundle.errArchiveTooManyFiles", AppLanguage::de,
     "Die Dateianzahl im Archiv (#) überschreitet das Maximum (3).",
     "Die Dateianzahl im Archiv (#) überschreitet das Maximum (3)."},
    {"bundle.errArchiveTooManyFiles", AppLanguage::fr,
     "Le nombre de fichiers dans l’archive (#) dépasse la limite maximale (3).",
     "Le nombre de fichiers dans l’archive (#) dépasse la limite maximale (3)."},
    {"bundle.errArchiveTooManyFiles", AppLanguage::es,
     "La cantidad de archivos del paquete (#) supera el límite máximo (3).",
     "La cantidad de archivos del paquete (#) supera el límite máximo (3)."},
    {"bundle.errArchiveTooManyFiles", AppLanguage::ptBR,
     "A quantidade de arquivos internos (#) excede o limite permitido (3).",
     "A quantidade de arquivos internos (#) excede o limite permitido (3)."},
    {"bundle.errArchiveTooManyFiles", AppLanguage::it,
     "Il numero di file nell’archivio (#) supera il limite massimo (3).",
     "Il numero di file nell’archivio (#) supera il limite massimo (3)."},
};

// The counts CLDR gives the "one" form, written out here rather than asked of ICU.
bool takesOne(AppLanguage language, std::int64_t count) {
    switch (language) {
    case AppLanguage::fr:
        return count == 0 || count == 1;
    case AppLanguage::ko:
    case AppLanguage::ja:
    case AppLanguage::zhHans:
    case AppLanguage::zhHant:
        return false;
    default:
        return count == 1;
    }
}

// The pattern with the count written where "#" stands, grouped as the language groups it.
std::string filledIn(std::string_view pattern, AppLanguage language, std::int64_t count) {
    std::string text(pattern);
    const auto at = text.find('#');
    return at == std::string::npos ? text : text.replace(at, 1, std::string_view(Count(language, count)));
}

TEST(PluralTable, EveryCountFormatterTakesTheFormOfTheCountInEveryLanguage) {
    std::map<std::string_view, const locale_test::CountFormatter*> formatters;
    for (const auto& formatter : locale_test::countFormatters()) {
        formatters.emplace(formatter.name, &formatter);
    }
    std::set<std::pair<std::string_view, AppLanguage>> covered;
    for (const PluralRow& row : kPluralTable) {
        ASSERT_TRUE(formatters.contains(row.formatter)) << row.formatter;
        covered.emplace(row.formatter, row.language);
        const AppLocaleStrings texts = AppLocaleStrings::forLanguage(row.language);
        std::string printed;
        for (std::int64_t count : {0, 1, 2, 5, 21, 1'000'000}) {
            const std::string_view pattern =
                takesOne(row.language, count) && !row.one.empty() ? row.one : row.other;
            const std::string written = formatters.at(row.formatter)->format(texts, count);
            EXPECT_EQ(written, filledIn(pattern, row.language, count))
                << row.formatter << " " << rawValue(row.language) << " " << count;
            printed += "\n    " + written;
        }
        std::printf("%s %s:%s\n", std::string(row.formatter).c_str(),
                    std::string(rawValue(row.language)).c_str(), printed.c_str());
    }
    EXPECT_EQ(covered.size(), formatters.size() * kAllAppLanguages.size());
}

TEST(PluralRules, CategoriesAreIcusForTheLanguage) {
    struct Case {
        AppLanguage language;
        std::int64_t count;
        PluralCategory category;
    };
    const Case cases[] = {
        {AppLanguage::en, 1, PluralCategory::one},
        {AppLanguage::en, 0, PluralCategory::other},
        {AppLanguage::en, 21, PluralCategory::other},
        {AppLanguage::de, 1, PluralCategory::one},
        {AppLanguage::fr, 0, PluralCategory::one},
        {AppLanguage::fr, 2, PluralCategory::other},
        {AppLanguage::ptBR, 0, PluralCategory::one},
        {AppLanguage::ptBR, 1, PluralCategory::one},
        {AppLanguage::ptBR, 2, PluralCategory::other},
        {AppLanguage::es, 0, PluralCategory::other},
        {AppLanguage::it, 11, PluralCategory::other},
        {AppLanguage::ko, 1, PluralCategory::other},
        {AppLanguage::ja, 1, PluralCategory::other},
        {AppLanguage::zhHant, 1, PluralCategory::other},
        // Beyond the 32-bit range the count still has its category.
        {AppLanguage::en, 5'000'000'001, PluralCategory::other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app_locale::pluralCategory(c.language, c.count), c.category)
            << rawValue(c.language) << " " << c.count;
    }
    // A million takes "many" in French; the texts have no form for it and write the plural.
    EXPECT_EQ(app_locale::plural(AppLanguage::fr, 1'000'000, "perle", "perles"), "perles");
}

TEST(NumberGrouping, CountsAreGroupedTheWayEachLanguageGroupsThem) {
    struct Case {
        AppLanguage language;
        std::int64_t value;
        std::string_view written;
    };
    const Case cases[] = {
        {AppLanguage::en, 1234567, "1,234,567"},
        {AppLanguage::en, 999, "999"},
        {AppLanguage::en, 1000, "1,000"},
        {AppLanguage::en, -12345, "-12,345"},
        {AppLanguage::ko, 12500, "12,500"},
        {AppLanguage::ja, 12500, "12,500"},
        {AppLanguage::zhHans, 12500, "12,500"},
        {AppLanguage::zhHant, 12500, "12,500"},
        {AppLanguage::de, 1234567, "1.234.567"},
        {AppLanguage::fr, 1234567, "1\u202F234\u202F567"},
        {AppLanguage::ptBR, 12500, "12.500"},
        {AppLanguage::it, 12500, "12.500"},
        // Spanish leaves a four-digit number whole.
        {AppLanguage::es, 1234, "1234"},
        {AppLanguage::es, 12345, "12.345"},
        {AppLanguage::en, 0, "0"},
        {AppLanguage::de, INT64_MIN, "-9.223.372.036.854.775.808"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string_view(Count(c.language, c.value)), c.written)
            << rawValue(c.language) << " " << c.value;
    }
    // Codes and display numbers stay plain.
    EXPECT_EQ(AppLocaleStrings::forLanguage(AppLanguage::de).system.errSoundFontLoadFailed(12345),
              "SoundFont konnte nicht geladen werden (Code 12345)");
}

TEST(NumberGrouping, FollowsTheAppLanguageNotTheSystemLocale) {
    // The system speaks German; the app is set to English, then French.
    setenv("LANG", "de_DE.UTF-8", 1);
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault("de_DE", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    AppLocalization localization(AppLocalizationEnvironment{
        .languageFile = [] { return std::optional<std::filesystem::path>{}; },
        .preferredLanguages = [] { return AppLocalization::systemPreferredLanguages(); },
        .defaults = [] { return std::shared_ptr<platform::UserDefaults>{}; },
    });
    EXPECT_EQ(localization.activeLanguage(), AppLanguage::de);
    EXPECT_EQ(localization.setPreference("en", false), AppLanguage::en);
    const auto english = AppLocaleStrings::forLanguage(localization.activeLanguage());
    EXPECT_EQ(english.pond.pearlsPrice(12500), "12,500 Pearls");
    EXPECT_EQ(english.mixer.pondSummaryBadge(3, 12, 1250), "3/12 Koi · 1,250 Pearls");
    EXPECT_EQ(localization.setPreference("fr", false), AppLanguage::fr);
    EXPECT_EQ(AppLocaleStrings::forLanguage(localization.activeLanguage()).pond.pearlsPrice(12500),
              "12\u202F500 perles");
    EXPECT_EQ(AppLocaleStrings::forLanguage(AppLanguage::de).pond.pearlsPrice(12500), "12.500 Perlen");
}

std::atomic<int> icuAllocations{0};

void* countedAlloc(const void*, std::size_t size) {
    ++icuAllocations;
    return std::malloc(size);
}
void* countedRealloc(const void*, void* memory, std::size_t size) {
    ++icuAllocations;
    return std::realloc(memory, size);
}
void countedFree(const void*, void* memory) {
    std::free(memory);
}

TEST(LanguageRules, OnceLoadedPluralsAndGroupingAskIcuForNoMemory) {
    UErrorCode status = U_ZERO_ERROR;
    u_setMemoryFunctions(nullptr, countedAlloc, countedRealloc, countedFree, &status);
    if (U_FAILURE(status)) {
        GTEST_SKIP() << "ICU was already in use in this process";
    }
    for (AppLanguage language : kAllAppLanguages) {
        app_locale::prepareLanguageRules(language);
    }
    EXPECT_GT(icuAllocations.load(), 0); // loading the rules goes through the counter
    icuAllocations = 0;
    std::size_t written = 0;
    for (AppLanguage language : kAllAppLanguages) {
        for (std::int64_t count : {0LL, 1LL, 2LL, 5LL, 21LL, 1234LL, 1'000'000LL, -7LL, 9'000'000'000LL}) {
            written += static_cast<int>(app_locale::pluralCategory(language, count));
            written += std::string_view(Count(language, count)).size();
        }
    }
    EXPECT_GT(written, 0u);
    EXPECT_EQ(icuAllocations.load(), 0);
}

TEST(NicknameQuotes, EachLanguageQuotesANicknameWithItsOwnMarks) {
    const std::map<AppLanguage, std::string_view> expected{
        {AppLanguage::en, "“Momo”"},     {AppLanguage::ko, "‘Momo’"},       {AppLanguage::ja, "「Momo」"},
        {AppLanguage::zhHans, "“Momo”"}, {AppLanguage::zhHant, "「Momo」"}, {AppLanguage::de, "„Momo“"},
        {AppLanguage::fr, "« Momo »"},   {AppLanguage::es, "«Momo»"},       {AppLanguage::ptBR, "“Momo”"},
        {AppLanguage::it, "«Momo»"},
    };
    for (AppLanguage language : kAllAppLanguages) {
        const auto pond = AppLocaleStrings::forLanguage(language).pond;
        const std::string quoted = pond.quotedNickname("Momo");
        EXPECT_EQ(quoted, expected.at(language)) << rawValue(language);
        // The sold banner takes the quoted nickname as it is and adds no marks of its own.
        const std::string banner = pond.bannerSoldEarnedPearls(quoted, 5);
        EXPECT_NE(banner.find(quoted), std::string::npos) << banner;
        EXPECT_EQ(banner.find('"'), std::string::npos) << banner;
        for (std::string_view doubled : {"««", "« «", "「「", "„„", "““", "''"}) {
            EXPECT_EQ(banner.find(doubled), std::string::npos) << banner;
        }
    }
}

} // namespace
