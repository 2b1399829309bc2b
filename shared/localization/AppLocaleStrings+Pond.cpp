#include "shared/localization/AppLocaleStrings+Pond.h"

#include "shared/localization/LocaleFormat.h"

namespace app_locale {
namespace {

constexpr PondStrings kEnglish{
    .sheetTitle = "My Koi Sanctuary",
    .closeButton = "Close",
    .cancelButton = "Cancel",
    .saveButton = "Save",
    .adoptSectionTitle = "Adopt New Fish",
    .adoptStarterFryButton = "+ Adopt Koi Fry (40 Pearls)",
    .rosterTitle =
        [](std::int64_t count) {
            return concat({"Pond Roster (", Count(AppLanguage::en, count), ")"});
        },
    .resetPondButton = "Reset Pond",
    .resetConfirmPrompt = "Reset pond?",
    .resetConfirmExecute = "Reset",
    .pearlsPrice =
        [](std::int64_t pearls) {
            return concat(
                {Count(AppLanguage::en, pearls), plural(AppLanguage::en, pearls, " Pearl", " Pearls")});
        },
    .shopFullButton = "Pond Full",
    .shopAdoptButton = "Adopt",
    .shopInsufficientButton = "Need Pearls",
    .nicknamePlaceholder = "Nickname",
    .editNicknameA11y =
        [](std::string_view name) {
            return concat({"Edit nickname for ", name});
        },
    .quotedNickname =
        [](std::string_view nickname) {
            return concat({"“", nickname, "”"});
        },
    .fishNicknamedTitle =
        [](std::string_view variety, std::string_view nickname) {
            return concat({variety, " “", nickname, "”"});
        },
    .fishGenAndMeals =
        [](std::int64_t generation, std::int64_t meals) {
            return concat({"Gen ", Decimal(generation), " · ", Count(AppLanguage::en, meals),
                           plural(AppLanguage::en, meals, " meal", " meals")});
        },
    .fishDefaultGenTitle =
        [](std::int64_t generation, std::string_view species) {
            return concat({"Gen ", Decimal(generation), " ", species});
        },
    .summonButton = "Summon",
    .lockedButton = "Locked",
    .lockButton = "Lock",
    .keepProtectedButton = "Protected",
    .releaseForPearlsButton =
        [](std::int64_t pearls) {
            return concat({"Rehome +", Count(AppLanguage::en, pearls)});
        },
    .speciesKohaku = "Kohaku Koi",
    .speciesYamabuki = "Yamabuki Golden Koi",
    .speciesSanke = "Sanke Tri-Color Koi",
    .speciesTancho = "Tancho Koi",
    .speciesRyukin = "Calico Ryukin Goldfish",
    .speciesButterfly = "Platinum Butterfly Koi",
    .speciesSturgeon = "Golden Sturgeon",
    .speciesGenericKoi = "Nishikigoi",
    .stageFry = "Fry",
    .stageJuvenile = "Juvenile",
    .stageAdult = "Adult",
    .stageJumboGoldfish = "Jumbo Ryukin",
    .stagePondGuardian = "Pond Guardian",
    .stageJumboMaster = "Pond Sovereign",
    .stagePrimeLarge = "Prime Jumbo",
    .stageSwiftAdult = "Sleek Adult",
    .trustDeepBond = "Deep Bond",
    .trustFriendly = "Friendly",
    .trustWarmingUp = "Warming Up",
    .trustShy = "Shy",
    .shopRyukinName = "Calico Ryukin Goldfish",
    .shopRyukinBadge = "Fan Favorite",
    .shopRyukinSubtitle = "A charming calico Ryukin with flowing, translucent four-lobed veil fins.",
    .shopButterflyName = "Platinum Butterfly Koi",
    .shopButterflyBadge = "Rare Breed",
    .shopButterflySubtitle =
        "An elegant Hirenaga koi whose silvery-white fins trail like silk beneath the moonlight.",
    .shopSturgeonName = "Golden Royal Sturgeon",
    .shopSturgeonBadge = "Pond Guardian",
    .shopSturgeonSubtitle =
        "A mystical golden sturgeon crowned with pearlescent diamond scutes, growing up to 64 cm.",
    .bannerResetStarter = "Started a fresh sanctuary with 7 koi fry.",
    .bannerResetFailed = "Could not start a fresh sanctuary. The koi are unchanged.",
    .bannerLockEnabled =
        [](std::string_view name) {
            return concat({name, " is now protected."});
        },
    .bannerLockDisabled =
        [](std::string_view name) {
            return concat({name, " is no longer protected."});
        },
    .bannerCannotSellLocked = "Locked fish cannot be rehomed. Unlock this fish first.",
    .bannerLastFishWarning = "This is the last fish in your pond! Raise it a little longer before rehoming.",
    .bannerSoldEarnedPearls =
        [](std::string_view name, std::int64_t pearls) {
            return concat({"Rehomed ", name, " to a caring collector for +", Count(AppLanguage::en, pearls),
                           plural(AppLanguage::en, pearls, " Pearl.", " Pearls.")});
        },
    .bannerPondFull =
        [](std::int64_t capacity) {
            return concat({"Your pond is full (", Count(AppLanguage::en, capacity),
                           " fish). Rehome a grown fish first to make room."});
        },
    .bannerNotEnoughPearls =
        [](std::int64_t needed, std::int64_t owned) {
            return concat({"Not enough Moonlight Pearls (Need ", Count(AppLanguage::en, needed), " · Have ",
                           Count(AppLanguage::en, owned), "). Feed your koi or rehome an adult!"});
        },
    .bannerAdoptedWelcome =
        [](std::string_view name) {
            return concat({"A new ", name, " has glided into your moonlit lake."});
        },
};

constexpr PondStrings kKorean{
    .sheetTitle = "내 비단잉어 연못",
    .closeButton = "닫기",
    .cancelButton = "취소",
    .saveButton = "저장",
    .adoptSectionTitle = "새 물고기 입양",
    .adoptStarterFryButton = "+ 비단잉어 치어 입양 (진주 40개)",
    .rosterTitle =
        [](std::int64_t count) {
            return concat({"연못 물고기 목록 (", Count(AppLanguage::ko, count), ")"});
        },
    .resetPondButton = "연못 초기화",
    .resetConfirmPrompt = "연못을 초기화할까요?",
    .resetConfirmExecute = "초기화",
    .pearlsPrice =
        [](std::int64_t pearls) {
            return concat({"진주 ", Count(AppLanguage::ko, pearls), "개"});
        },
    .shopFullButton = "연못 가득 참",
    .shopAdoptButton = "입양",
    .shopInsufficientButton = "진주 부족",
    .nicknamePlaceholder = "별명",
    .editNicknameA11y =
        [](std::string_view name) {
            return concat({"‘", name, "’ 별명 수정"});
        },
    .quotedNickname =
        [](std::string_view nickname) {
            return concat({"‘", nickname, "’"});
        },
    .fishNicknamedTitle =
        [](std::string_view variety, std::string_view nickname) {
            return concat({variety, " ‘", nickname, "’"});
        },
    .fishGenAndMeals =
        [](std::int64_t generation, std::int64_t meals) {
            return concat({Decimal(generation), "세대 · 먹이 ", Count(AppLanguage::ko, meals), "회"});
        },
    .fishDefaultGenTitle =
        [](std::int64_t generation, std::string_view species) {
            return concat({Decimal(generation), "세대 ", species});
        },
    .summonButton = "부르기",
    .lockedButton = "잠김",
    .lockButton = "잠금",
    .keepProtectedButton = "보호됨",
    .releaseForPearlsButton =
        [](std::int64_t pearls) {
            return concat({"분양 +", Count(AppLanguage::ko, pearls)});
        },
    .speciesKohaku = "홍백 비단잉어",
    .speciesYamabuki = "야마부키 황금 비단잉어",
    .speciesSanke = "산케 삼색 비단잉어",
    .speciesTancho = "단정 비단잉어",
    .speciesRyukin = "캘리코 류킨 금붕어",
    .speciesButterfly = "순백 나비잉어",
    .speciesSturgeon = "황금 철갑상어",
    .speciesGenericKoi = "비단잉어",
    .stageFry = "치어",
    .stageJuvenile = "유어",
    .stageAdult = "성어",
    .stageJumboGoldfish = "대형 류킨",
    .stagePondGuardian = "연못 수호자",
    .stageJumboMaster = "연못의 주인",
    .stagePrimeLarge = "최상급 대물",
    .stageSwiftAdult = "날렵한 성어",
    .trustDeepBond = "깊은 유대",
    .trustFriendly = "친근함",
    .trustWarmingUp = "친해지는 중",
    .trustShy = "수줍음",
    .shopRyukinName = "캘리코 류킨 금붕어",
    .shopRyukinBadge = "인기 품종",
    .shopRyukinSubtitle = "반투명한 네 갈래 베일 지느러미가 하늘거리는 매력적인 홍백 류킨입니다.",
    .shopButterflyName = "순백 나비잉어 (히레나가)",
    .shopButterflyBadge = "희귀 품종",
    .shopButterflySubtitle = "은백색 지느러미가 달빛 아래 비단처럼 나부끼는 우아한 히레나가 비단잉어입니다.",
    .shopSturgeonName = "왕실 황금 철갑상어",
    .shopSturgeonBadge = "연못 수호자",
    .shopSturgeonSubtitle =
        "등줄기를 따라 진주빛 다이아몬드 용비늘이 박힌 신비로운 황금 철갑상어로, 최대 64cm "
        "대물까지 자라며 높은 가치를 지닙니다.",
    .bannerResetStarter = "비단잉어 치어 7마리와 함께 새 연못을 시작했습니다.",
    .bannerResetFailed = "새 연못을 시작하지 못했습니다. 비단잉어는 그대로입니다.",
    .bannerLockEnabled =
        [](std::string_view name) {
            return concat({"‘", name, "’ 잠금을 설정했습니다."});
        },
    .bannerLockDisabled =
        [](std::string_view name) {
            return concat({"‘", name, "’ 잠금을 해제했습니다."});
        },
    .bannerCannotSellLocked = "잠긴 물고기는 분양할 수 없습니다. 먼저 잠금을 해제하세요.",
    .bannerLastFishWarning = "연못의 마지막 물고기입니다! 조금 더 키워 가치를 높인 뒤 분양해 보세요.",
    .bannerSoldEarnedPearls =
        [](std::string_view name, std::int64_t pearls) {
            return concat({name, " 분양 완료 · 진주 ", Count(AppLanguage::ko, pearls), "개를 받았습니다."});
        },
    .bannerPondFull =
        [](std::int64_t capacity) {
            return concat({"연못 정원(", Count(AppLanguage::ko, capacity),
                           "마리)이 가득 찼습니다. 다 키운 물고기를 먼저 분양 보내 자리를 마련해 주세요."});
        },
    .bannerNotEnoughPearls =
        [](std::int64_t needed, std::int64_t owned) {
            return concat({"달빛 진주가 부족합니다 (필요: ", Count(AppLanguage::ko, needed), "개 · 보유: ",
                           Count(AppLanguage::ko, owned), "개). 먹이를 주거나 성어를 분양해 보세요!"});
        },
    .bannerAdoptedWelcome =
        [](std::string_view name) {
            return concat({"달빛 연못에 새 식구가 들어왔습니다: ‘", name, "’"});
        },
};

constexpr PondStrings kJapanese{
    .sheetTitle = "錦鯉の池",
    .closeButton = "閉じる",
    .cancelButton = "キャンセル",
    .saveButton = "保存",
    .adoptSectionTitle = "新しい魚を迎える",
    .adoptStarterFryButton = "+ 錦鯉の稚魚を迎える（真珠40個）",
    .rosterTitle =
        [](std::int64_t count) {
            return concat({"池の魚一覧 (", Count(AppLanguage::ja, count), ")"});
        },
    .resetPondButton = "池を初期化",
    .resetConfirmPrompt = "池を初期化しますか？",
    .resetConfirmExecute = "初期化",
    .pearlsPrice =
        [](std::int64_t pearls) {
            return concat({"真珠", Count(AppLanguage::ja, pearls), "個"});
        },
    .shopFullButton = "池が満杯",
    .shopAdoptButton = "迎える",
    .shopInsufficientButton = "真珠不足",
    .nicknamePlaceholder = "名前",
    .editNicknameA11y =
        [](std::string_view name) {
            return concat({"「", name, "」の名前を編集"});
        },
    .quotedNickname =
        [](std::string_view nickname) {
            return concat({"「", nickname, "」"});
        },
    .fishNicknamedTitle =
        [](std::string_view variety, std::string_view nickname) {
            return concat({variety, "「", nickname, "」"});
        },
    .fishGenAndMeals =
        [](std::int64_t generation, std::int64_t meals) {
            return concat({"第", Decimal(generation), "世代・餌やり ", Count(AppLanguage::ja, meals), "回"});
        },
    .fishDefaultGenTitle =
        [](std::int64_t generation, std::string_view species) {
            return concat({"第", Decimal(generation), "世代 ", species});
        },
    .summonButton = "呼び寄せる",
    .lockedButton = "ロック中",
    .lockButton = "ロック",
    .keepProtectedButton = "保護中",
    .releaseForPearlsButton =
        [](std::int64_t pearls) {
            return concat({"譲る +", Count(AppLanguage::ja, pearls)});
        },
    .speciesKohaku = "紅白錦鯉",
    .speciesYamabuki = "山吹黄金錦鯉",
    .speciesSanke = "大正三色錦鯉",
    .speciesTancho = "丹頂錦鯉",
    .speciesRyukin = "キャリコ琉金",
    .speciesButterfly = "プラチナ胡蝶鯉",
    .speciesSturgeon = "黄金チョウザメ",
    .speciesGenericKoi = "錦鯉",
    .stageFry = "稚魚",
    .stageJuvenile = "若魚",
    .stageAdult = "成魚",
    .stageJumboGoldfish = "ジャンボ琉金",
    .stagePondGuardian = "池の守り神",
    .stageJumboMaster = "池の主",
    .stagePrimeLarge = "極上の大物",
    .stageSwiftAdult = "しなやかな成魚",
    .trustDeepBond = "深い絆",
    .trustFriendly = "なついている",
    .trustWarmingUp = "慣れてきた",
    .trustShy = "人見知り",
    .shopRyukinName = "キャリコ琉金",
    .shopRyukinBadge = "一番人気",
    .shopRyukinSubtitle = "透き通った四つ尾のベールひれがたなびく、愛らしい紅白の琉金。",
    .shopButterflyName = "プラチナ胡蝶鯉（ヒレナガ）",
    .shopButterflyBadge = "希少品種",
    .shopButterflySubtitle = "銀白色のひれが月明かりの下で絹のようにたなびく、優雅なヒレナガ錦鯉。",
    .shopSturgeonName = "黄金チョウザメ",
    .shopSturgeonBadge = "池の守り神",
    .shopSturgeonSubtitle =
        "背筋に真珠色の菱鱗（りょうりん）が輝く神秘的な黄金チョウザメ。最大 64cm の大物に育つ希少種です。",
    .bannerResetStarter = "7匹の錦鯉の稚魚とともに、新しい池を始めました。",
    .bannerResetFailed = "新しい池を始められませんでした。錦鯉はそのままです。",
    .bannerLockEnabled =
        [](std::string_view name) {
            return concat({"「", name, "」の保護ロックを設定しました。"});
        },
    .bannerLockDisabled =
        [](std::string_view name) {
            return concat({"「", name, "」の保護ロックを解除しました。"});
        },
    .bannerCannotSellLocked = "ロック中の魚は譲れません。先にロックを解除してください。",
    .bannerLastFishWarning = "池に残る最後の1匹です！もう少し大きく育ててから譲ってみましょう。",
    .bannerSoldEarnedPearls =
        [](std::string_view name, std::int64_t pearls) {
            return concat(
                {name, "を愛好家へ譲り、真珠を", Count(AppLanguage::ja, pearls), "個受け取りました。"});
        },
    .bannerPondFull =
        [](std::int64_t capacity) {
            return concat({"池の定員（", Count(AppLanguage::ja, capacity),
                           "匹）がいっぱいです。育った魚を先に譲って空きを作ってください。"});
        },
    .bannerNotEnoughPearls =
        [](std::int64_t needed, std::int64_t owned) {
            return concat({"月光の真珠が足りません（必要：", Count(AppLanguage::ja, needed), "個・所持：",
                           Count(AppLanguage::ja, owned), "個）。餌をあげるか成魚を譲ってみましょう！"});
        },
    .bannerAdoptedWelcome =
        [](std::string_view name) {
            return concat({"新しい仲間「", name, "」が月光の湖へ泳ぎ出しました。"});
        },
};

constexpr PondStrings kSimplifiedChinese{
    .sheetTitle = "我的锦鲤池塘",
    .closeButton = "关闭",
    .cancelButton = "取消",
    .saveButton = "保存",
    .adoptSectionTitle = "领养新鱼",
    .adoptStarterFryButton = "+ 领养锦鲤幼鱼（40 颗珍珠）",
    .rosterTitle =
        [](std::int64_t count) {
            return concat({"池中鱼谱（", Count(AppLanguage::zhHans, count), "）"});
        },
    .resetPondButton = "重置池塘",
    .resetConfirmPrompt = "确定重置池塘吗？",
    .resetConfirmExecute = "重置",
    .pearlsPrice =
        [](std::int64_t pearls) {
            return concat({Count(AppLanguage::zhHans, pearls), " 颗珍珠"});
        },
    .shopFullButton = "池塘已满",
    .shopAdoptButton = "领养",
    .shopInsufficientButton = "珍珠不足",
    .nicknamePlaceholder = "昵称",
    .editNicknameA11y =
        [](std::string_view name) {
            return concat({"编辑“", name, "”的昵称"});
        },
    .quotedNickname =
        [](std::string_view nickname) {
            return concat({"“", nickname, "”"});
        },
    .fishNicknamedTitle =
        [](std::string_view variety, std::string_view nickname) {
            return concat({variety, "“", nickname, "”"});
        },
    .fishGenAndMeals =
        [](std::int64_t generation, std::int64_t meals) {
            return concat(
                {"第 ", Decimal(generation), " 代 · 投喂 ", Count(AppLanguage::zhHans, meals), " 次"});
        },
    .fishDefaultGenTitle =
        [](std::int64_t generation, std::string_view species) {
            return concat({"第 ", Decimal(generation), " 代", species});
        },
    .summonButton = "召唤",
    .lockedButton = "已锁定",
    .lockButton = "锁定",
    .keepProtectedButton = "受保护",
    .releaseForPearlsButton =
        [](std::int64_t pearls) {
            return concat({"结缘送养 +", Count(AppLanguage::zhHans, pearls)});
        },
    .speciesKohaku = "红白锦鲤",
    .speciesYamabuki = "山吹黄金锦鲤",
    .speciesSanke = "大正三色锦鲤",
    .speciesTancho = "丹顶锦鲤",
    .speciesRyukin = "花斑琉金金鱼",
    .speciesButterfly = "铂金蝴蝶鲤",
    .speciesSturgeon = "黄金鲟",
    .speciesGenericKoi = "锦鲤",
    .stageFry = "幼鱼",
    .stageJuvenile = "亚成鱼",
    .stageAdult = "成鱼",
    .stageJumboGoldfish = "巨型琉金",
    .stagePondGuardian = "池塘守护者",
    .stageJumboMaster = "池中霸主",
    .stagePrimeLarge = "巅峰巨鱼",
    .stageSwiftAdult = "矫健成鱼",
    .trustDeepBond = "情深意笃",
    .trustFriendly = "亲近友好",
    .trustWarmingUp = "渐渐熟悉",
    .trustShy = "害羞",
    .shopRyukinName = "花斑琉金金鱼",
    .shopRyukinBadge = "人气之选",
    .shopRyukinSubtitle = "拥有飘逸半透明四叶纱尾的迷人红白琉金。",
    .shopButterflyName = "铂金蝴蝶鲤（长鳍）",
    .shopButterflyBadge = "稀有品种",
    .shopButterflySubtitle = "银白鳍条在月光下如丝绸般飘曳的优雅长鳍锦鲤。",
    .shopSturgeonName = "皇家黄金鲟",
    .shopSturgeonBadge = "镇池之宝",
    .shopSturgeonSubtitle = "脊背镶嵌珠光菱形龙鳞的神秘黄金鲟，体长可逾 64 厘米，气度非凡且身价倍增。",
    .bannerResetStarter = "已用 7 尾锦鲤幼鱼开启全新池塘。",
    .bannerResetFailed = "无法开启全新池塘，锦鲤保持不变。",
    .bannerLockEnabled =
        [](std::string_view name) {
            return concat({"已为“", name, "”开启珍藏保护锁。"});
        },
    .bannerLockDisabled =
        [](std::string_view name) {
            return concat({"已解除“", name, "”的珍藏保护锁。"});
        },
    .bannerCannotSellLocked = "已锁定的鱼儿无法送养，请先解除锁定。",
    .bannerLastFishWarning = "这是池塘里的最后一尾鱼儿了！不妨再悉心喂养一阵，待身价更高时再送养吧。",
    .bannerSoldEarnedPearls =
        [](std::string_view name, std::int64_t pearls) {
            return concat({"已将", name, "送往新家，获得 ", Count(AppLanguage::zhHans, pearls), " 颗珍珠。"});
        },
    .bannerPondFull =
        [](std::int64_t capacity) {
            return concat({"池塘已满（上限 ", Count(AppLanguage::zhHans, capacity),
                           " 尾）。请先送养成鱼，为新成员腾出空间。"});
        },
    .bannerNotEnoughPearls =
        [](std::int64_t needed, std::int64_t owned) {
            return concat({"月光珍珠不足（需要 ", Count(AppLanguage::zhHans, needed), " 颗 · 现有 ",
                           Count(AppLanguage::zhHans, owned), " 颗）。快去投喂鱼儿或送养成鱼吧！"});
        },
    .bannerAdoptedWelcome =
        [](std::string_view name) {
            return concat({"新伙伴“", name, "”已悠然游入月光湖中。"});
        },
};

constexpr PondStrings kTraditionalChinese{
    .sheetTitle = "我的錦鯉池塘",
    .closeButton = "關閉",
    .cancelButton = "取消",
    .saveButton = "儲存",
    .adoptSectionTitle = "領養新魚",
    .adoptStarterFryButton = "+ 領養錦鯉幼魚（40 顆珍珠）",
    .rosterTitle =
        [](std::int64_t count) {
            return concat({"池中魚隻名冊（", Count(AppLanguage::zhHant, count), "）"});
        },
    .resetPondButton = "重設池塘",
    .resetConfirmPrompt = "確定要重設池塘嗎？",
    .resetConfirmExecute = "重設",
    .pearlsPrice =
        [](std::int64_t pearls) {
            return concat({Count(AppLanguage::zhHant, pearls), " 顆珍珠"});
        },
    .shopFullButton = "池塘已滿",
    .shopAdoptButton = "領養",
    .shopInsufficientButton = "珍珠不足",
    .nicknamePlaceholder = "暱稱",
    .editNicknameA11y =
        [](std::string_view name) {
            return concat({"編輯「", name, "」的暱稱"});
        },
    .quotedNickname =
        [](std::string_view nickname) {
            return concat({"「", nickname, "」"});
        },
    .fishNicknamedTitle =
        [](std::string_view variety, std::string_view nickname) {
            return concat({variety, "「", nickname, "」"});
        },
    .fishGenAndMeals =
        [](std::int64_t generation, std::int64_t meals) {
            return concat(
                {"第 ", Decimal(generation), " 代 · 餵食 ", Count(AppLanguage::zhHant, meals), " 次"});
        },
    .fishDefaultGenTitle =
        [](std::int64_t generation, std::string_view species) {
            return concat({"第 ", Decimal(generation), " 代", species});
        },
    .summonButton = "召喚",
    .lockedButton = "已鎖定",
    .lockButton = "鎖定",
    .keepProtectedButton = "受保護",
    .releaseForPearlsButton =
        [](std::int64_t pearls) {
            return concat({"送養 +", Count(AppLanguage::zhHant, pearls)});
        },
    .speciesKohaku = "紅白錦鯉",
    .speciesYamabuki = "山吹黃金錦鯉",
    .speciesSanke = "大正三色錦鯉",
    .speciesTancho = "丹頂錦鯉",
    .speciesRyukin = "花斑琉金金魚",
    .speciesButterfly = "鉑金蝴蝶鯉",
    .speciesSturgeon = "黃金鱘",
    .speciesGenericKoi = "錦鯉",
    .stageFry = "幼魚",
    .stageJuvenile = "亞成魚",
    .stageAdult = "成魚",
    .stageJumboGoldfish = "巨型琉金",
    .stagePondGuardian = "池塘守護者",
    .stageJumboMaster = "池中霸主",
    .stagePrimeLarge = "巔峰巨魚",
    .stageSwiftAdult = "矯健成魚",
    .trustDeepBond = "情誼深厚",
    .trustFriendly = "親近友善",
    .trustWarmingUp = "漸漸熟悉",
    .trustShy = "害羞",
    .shopRyukinName = "花斑琉金金魚",
    .shopRyukinBadge = "人氣之選",
    .shopRyukinSubtitle = "擁有飄逸半透明四葉紗尾的迷人紅白琉金。",
    .shopButterflyName = "鉑金蝴蝶鯉（長鰭）",
    .shopButterflyBadge = "稀有品種",
    .shopButterflySubtitle = "銀白鰭條在月光下如絲綢般飄曳的優雅長鰭錦鯉。",
    .shopSturgeonName = "皇家黃金鱘",
    .shopSturgeonBadge = "鎮池之寶",
    .shopSturgeonSubtitle = "背部鑲嵌著珍珠光澤菱形骨板的神秘黃金鱘，體長可達 64 公分，氣勢非凡且身價珍貴。",
    .bannerResetStarter = "已用 7 尾錦鯉幼魚開啟全新池塘。",
    .bannerResetFailed = "無法開啟全新池塘，錦鯉保持不變。",
    .bannerLockEnabled =
        [](std::string_view name) {
            return concat({"已為「", name, "」啟用保護鎖定。"});
        },
    .bannerLockDisabled =
        [](std::string_view name) {
            return concat({"已解除「", name, "」的保護鎖定。"});
        },
    .bannerCannotSellLocked = "已鎖定的魚隻無法送養，請先解除鎖定。",
    .bannerLastFishWarning = "這是池塘裡的最後一尾魚！不妨再細心餵養一陣子，提升身價後再行送養。",
    .bannerSoldEarnedPearls =
        [](std::string_view name, std::int64_t pearls) {
            return concat({"已將", name, "送養給悉心照料的收藏家，獲得 ", Count(AppLanguage::zhHant, pearls),
                           " 顆珍珠。"});
        },
    .bannerPondFull =
        [](std::int64_t capacity) {
            return concat({"池塘名額已滿（上限 ", Count(AppLanguage::zhHant, capacity),
                           " 尾）。請先將長成的魚隻送養，以騰出空間。"});
        },
    .bannerNotEnoughPearls =
        [](std::int64_t needed, std::int64_t owned) {
            return concat({"月光珍珠不足（需要 ", Count(AppLanguage::zhHant, needed), " 顆 · 目前持有 ",
                           Count(AppLanguage::zhHant, owned), " 顆）。試著餵食錦鯉或送養成魚吧！"});
        },
    .bannerAdoptedWelcome =
        [](std::string_view name) {
            return concat({"新夥伴「", name, "」已悠然游入月光湖畔。"});
        },
};

constexpr PondStrings kGerman{
    .sheetTitle = "Mein Koi-Refugium",
    .closeButton = "Schließen",
    .cancelButton = "Abbrechen",
    .saveButton = "Speichern",
    .adoptSectionTitle = "Neuen Fisch adoptieren",
    .adoptStarterFryButton = "+ Koi-Jungfisch adoptieren (40 Perlen)",
    .rosterTitle =
        [](std::int64_t count) {
            return concat({"Teichbestand (", Count(AppLanguage::de, count), ")"});
        },
    .resetPondButton = "Teich zurücksetzen",
    .resetConfirmPrompt = "Teich zurücksetzen?",
    .resetConfirmExecute = "Zurücksetzen",
    .pearlsPrice =
        [](std::int64_t pearls) {
            return concat(
                {Count(AppLanguage::de, pearls), plural(AppLanguage::de, pearls, " Perle", " Perlen")});
        },
    .shopFullButton = "Teich voll",
    .shopAdoptButton = "Adoptieren",
    .shopInsufficientButton = "Zu teuer",
    .nicknamePlaceholder = "Rufname",
    .editNicknameA11y =
        [](std::string_view name) {
            return concat({"Rufnamen für ", name, " bearbeiten"});
        },
    .quotedNickname =
        [](std::string_view nickname) {
            return concat({"„", nickname, "“"});
        },
    .fishNicknamedTitle =
        [](std::string_view variety, std::string_view nickname) {
            return concat({variety, " „", nickname, "“"});
        },
    .fishGenAndMeals =
        [](std::int64_t generation, std::int64_t meals) {
            return concat({Decimal(generation), ". Gen. · ", Count(AppLanguage::de, meals),
                           plural(AppLanguage::de, meals, " Mahlzeit", " Mahlzeiten")});
        },
    .fishDefaultGenTitle =
        [](std::int64_t generation, std::string_view species) {
            return concat({Decimal(generation), ". Gen. ", species});
        },
    .summonButton = "Herbeirufen",
    .lockedButton = "Gesperrt",
    .lockButton = "Sperren",
    .keepProtectedButton = "Geschützt",
    .releaseForPearlsButton =
        [](std::int64_t pearls) {
            return concat({"Abgeben +", Count(AppLanguage::de, pearls)});
        },
    .speciesKohaku = "Kohaku-Koi",
    .speciesYamabuki = "Yamabuki-Goldkoi",
    .speciesSanke = "Sanke-Dreifarbkoi",
    .speciesTancho = "Tancho-Koi",
    .speciesRyukin = "Calico-Ryukin-Goldfisch",
    .speciesButterfly = "Platin-Schleier-Koi",
    .speciesSturgeon = "Goldstör",
    .speciesGenericKoi = "Nishikigoi",
    .stageFry = "Jungfisch",
    .stageJuvenile = "Halbwüchsig",
    .stageAdult = "Ausgewachsen",
    .stageJumboGoldfish = "Riesen-Ryukin",
    .stagePondGuardian = "Teichwächter",
    .stageJumboMaster = "Teichherrscher",
    .stagePrimeLarge = "Prachtexemplar",
    .stageSwiftAdult = "Schlankes Exemplar",
    .trustDeepBond = "Tiefe Bindung",
    .trustFriendly = "Zutraulich",
    .trustWarmingUp = "Taut auf",
    .trustShy = "Scheu",
    .shopRyukinName = "Calico-Ryukin-Goldfisch",
    .shopRyukinBadge = "Beliebt",
    .shopRyukinSubtitle =
        "Ein bezaubernder rot-weißer Ryukin mit wallenden, durchscheinenden vierlappigen Schleierflossen.",
    .shopButterflyName = "Platin-Schleier-Koi (Hirenaga)",
    .shopButterflyBadge = "Seltene Sorte",
    .shopButterflySubtitle =
        "Ein eleganter Hirenaga-Koi, dessen silberweiße Flossen im Mondlicht wie Seide dahingleiten.",
    .shopSturgeonName = "Königlicher Goldstör",
    .shopSturgeonBadge = "Teichwächter",
    .shopSturgeonSubtitle =
        "Ein mystischer Goldstör mit perlmuttschimmernden Diamantschuppen, der bis zu 64 cm heranwächst.",
    .bannerResetStarter = "Neuer Teich mit 7 Koi-Jungfischen angelegt.",
    .bannerResetFailed = "Der neue Teich konnte nicht angelegt werden. Die Koi bleiben unverändert.",
    .bannerLockEnabled =
        [](std::string_view name) {
            return concat({"Schutzsperre für ", name, " aktiviert."});
        },
    .bannerLockDisabled =
        [](std::string_view name) {
            return concat({"Schutzsperre für ", name, " aufgehoben."});
        },
    .bannerCannotSellLocked = "Gesperrte Fische können nicht abgegeben werden. Bitte zuerst entsperren.",
    .bannerLastFishWarning =
        "Das ist der letzte Fisch im Teich! Noch etwas großziehen, bevor er weitervermittelt wird.",
    .bannerSoldEarnedPearls =
        [](std::string_view name, std::int64_t pearls) {
            return concat({name, " in gute Hände abgegeben (+", Count(AppLanguage::de, pearls),
                           plural(AppLanguage::de, pearls, " Perle", " Perlen"), ")."});
        },
    .bannerPondFull =
        [](std::int64_t capacity) {
            return concat({"Der Teich ist voll (", Count(AppLanguage::de, capacity),
                           plural(AppLanguage::de, capacity, " Fisch). Bitte", " Fische). Bitte"),
                           " zuerst einen ausgewachsenen Fisch abgeben."});
        },
    .bannerNotEnoughPearls =
        [](std::int64_t needed, std::int64_t owned) {
            return concat({"Nicht genug Mondschein-Perlen (benötigt: ", Count(AppLanguage::de, needed),
                           " · vorhanden: ", Count(AppLanguage::de, owned),
                           "). Koi füttern oder ausgewachsene Fische abgeben!"});
        },
    .bannerAdoptedWelcome =
        [](std::string_view name) {
            return concat({"Neuzugang: Ein ", name, " gleitet nun durch den Mondscheinsee."});
        },
};

constexpr PondStrings kFrench{
    .sheetTitle = "Mon sanctuaire de koïs",
    .closeButton = "Fermer",
    .cancelButton = "Annuler",
    .saveButton = "Enregistrer",
    .adoptSectionTitle = "Adopter un poisson",
    .adoptStarterFryButton = "+ Adopter un alevin de koï (40 perles)",
    .rosterTitle =
        [](std::int64_t count) {
            return concat({"Poissons du bassin (", Count(AppLanguage::fr, count), ")"});
        },
    .resetPondButton = "Réinitialiser le bassin",
    .resetConfirmPrompt = "Réinitialiser le bassin ?",
    .resetConfirmExecute = "Réinitialiser",
    .pearlsPrice =
        [](std::int64_t pearls) {
            return concat(
                {Count(AppLanguage::fr, pearls), plural(AppLanguage::fr, pearls, " perle", " perles")});
        },
    .shopFullButton = "Bassin complet",
    .shopAdoptButton = "Adopter",
    .shopInsufficientButton = "Insuffisant",
    .nicknamePlaceholder = "Surnom",
    .editNicknameA11y =
        [](std::string_view name) {
            return concat({"Modifier le surnom de ", name});
        },
    .quotedNickname =
        [](std::string_view nickname) {
            return concat({"« ", nickname, " »"});
        },
    .fishNicknamedTitle =
        [](std::string_view variety, std::string_view nickname) {
            return concat({variety, " « ", nickname, " »"});
        },
    .fishGenAndMeals =
        [](std::int64_t generation, std::int64_t meals) {
            return concat({"Gén. ", Decimal(generation), " · ", Count(AppLanguage::fr, meals), " repas"});
        },
    .fishDefaultGenTitle =
        [](std::int64_t generation, std::string_view species) {
            return concat({"Gén. ", Decimal(generation), " ", species});
        },
    .summonButton = "Appeler",
    .lockedButton = "Verrouillé",
    .lockButton = "Verrouiller",
    .keepProtectedButton = "Protégé",
    .releaseForPearlsButton =
        [](std::int64_t pearls) {
            return concat({"Confier +", Count(AppLanguage::fr, pearls)});
        },
    .speciesKohaku = "Koï Kohaku",
    .speciesYamabuki = "Koï doré Yamabuki",
    .speciesSanke = "Koï tricolore Sanke",
    .speciesTancho = "Koï Tancho",
    .speciesRyukin = "Poisson rouge Ryukin calico",
    .speciesButterfly = "Koï voilé platine",
    .speciesSturgeon = "Esturgeon doré",
    .speciesGenericKoi = "Carpe koï",
    .stageFry = "Alevin",
    .stageJuvenile = "Juvénile",
    .stageAdult = "Adulte",
    .stageJumboGoldfish = "Ryukin géant",
    .stagePondGuardian = "Gardien du bassin",
    .stageJumboMaster = "Souverain du bassin",
    .stagePrimeLarge = "Géant d’exception",
    .stageSwiftAdult = "Adulte élancé",
    .trustDeepBond = "Lien profond",
    .trustFriendly = "Confiant",
    .trustWarmingUp = "S’apprivoise",
    .trustShy = "Timide",
    .shopRyukinName = "Poisson rouge Ryukin calico",
    .shopRyukinBadge = "Coup de cœur",
    .shopRyukinSubtitle =
        "Un charmant Ryukin rouge et blanc aux nageoires voilées translucides à quatre lobes.",
    .shopButterflyName = "Koï voilé platine (Hirenaga)",
    .shopButterflyBadge = "Variété rare",
    .shopButterflySubtitle = "Un élégant koï Hirenaga dont les nageoires blanc argenté ondoient comme de la "
                             "soie au clair de lune.",
    .shopSturgeonName = "Esturgeon royal doré",
    .shopSturgeonBadge = "Gardien du bassin",
    .shopSturgeonSubtitle =
        "Un mystérieux esturgeon doré paré d’écussons nacrés en losange, pouvant atteindre 64 cm à maturité.",
    .bannerResetStarter = "Nouveau sanctuaire lancé avec 7 alevins de koï.",
    .bannerResetFailed = "Impossible de lancer un nouveau sanctuaire. Les koïs restent inchangés.",
    .bannerLockEnabled =
        [](std::string_view name) {
            return concat({"Protection activée pour « ", name, " »."});
        },
    .bannerLockDisabled =
        [](std::string_view name) {
            return concat({"Protection retirée pour « ", name, " »."});
        },
    .bannerCannotSellLocked = "Un poisson verrouillé ne peut pas être confié. Déverrouillez-le d’abord.",
    .bannerLastFishWarning =
        "C’est le dernier poisson du bassin ! Élevez-le encore un peu avant de le confier.",
    .bannerSoldEarnedPearls =
        [](std::string_view name, std::int64_t pearls) {
            return concat({name, " a rejoint un collectionneur passionné (+", Count(AppLanguage::fr, pearls),
                           plural(AppLanguage::fr, pearls, " perle", " perles"), ")."});
        },
    .bannerPondFull =
        [](std::int64_t capacity) {
            return concat({"Le bassin est complet (", Count(AppLanguage::fr, capacity),
                           plural(AppLanguage::fr, capacity, " poisson", " poissons"),
                           "). Confiez d’abord un adulte pour libérer de la place."});
        },
    .bannerNotEnoughPearls =
        [](std::int64_t needed, std::int64_t owned) {
            return concat({"Perles de lune insuffisantes (requises : ", Count(AppLanguage::fr, needed),
                           " · disponibles : ", Count(AppLanguage::fr, owned),
                           "). Nourrissez vos koïs ou confiez un adulte !"});
        },
    .bannerAdoptedWelcome =
        [](std::string_view name) {
            return concat({"Nouveau venu dans votre bassin au clair de lune : ", name, "."});
        },
};

constexpr PondStrings kSpanish{
    .sheetTitle = "Mi santuario de koi",
    .closeButton = "Cerrar",
    .cancelButton = "Cancelar",
    .saveButton = "Guardar",
    .adoptSectionTitle = "Adoptar un pez nuevo",
    .adoptStarterFryButton = "+ Adoptar un alevín de koi (40 perlas)",
    .rosterTitle =
        [](std::int64_t count) {
            return concat({"Peces del estanque (", Count(AppLanguage::es, count), ")"});
        },
    .resetPondButton = "Restablecer estanque",
    .resetConfirmPrompt = "¿Restablecer el estanque?",
    .resetConfirmExecute = "Restablecer",
    .pearlsPrice =
        [](std::int64_t pearls) {
            return concat(
                {Count(AppLanguage::es, pearls), plural(AppLanguage::es, pearls, " perla", " perlas")});
        },
    .shopFullButton = "Estanque lleno",
    .shopAdoptButton = "Adoptar",
    .shopInsufficientButton = "Faltan perlas",
    .nicknamePlaceholder = "Nombre",
    .editNicknameA11y =
        [](std::string_view name) {
            return concat({"Editar nombre de ", name});
        },
    .quotedNickname =
        [](std::string_view nickname) {
            return concat({"«", nickname, "»"});
        },
    .fishNicknamedTitle =
        [](std::string_view variety, std::string_view nickname) {
            return concat({variety, " «", nickname, "»"});
        },
    .fishGenAndMeals =
        [](std::int64_t generation, std::int64_t meals) {
            return concat({"Gen. ", Decimal(generation), " · ", Count(AppLanguage::es, meals),
                           plural(AppLanguage::es, meals, " comida", " comidas")});
        },
    .fishDefaultGenTitle =
        [](std::int64_t generation, std::string_view species) {
            return concat({species, " (Gen. ", Decimal(generation), ")"});
        },
    .summonButton = "Llamar",
    .lockedButton = "Bloqueado",
    .lockButton = "Bloquear",
    .keepProtectedButton = "Protegido",
    .releaseForPearlsButton =
        [](std::int64_t pearls) {
            return concat({"Ceder +", Count(AppLanguage::es, pearls)});
        },
    .speciesKohaku = "Koi Kohaku",
    .speciesYamabuki = "Koi dorado Yamabuki",
    .speciesSanke = "Koi tricolor Sanke",
    .speciesTancho = "Koi Tancho",
    .speciesRyukin = "Ryukin cálico",
    .speciesButterfly = "Koi mariposa platino",
    .speciesSturgeon = "Esturión dorado",
    .speciesGenericKoi = "Koi Nishikigoi",
    .stageFry = "Alevín",
    .stageJuvenile = "Juvenil",
    .stageAdult = "Adulto",
    .stageJumboGoldfish = "Ryukin gigante",
    .stagePondGuardian = "Guardián del estanque",
    .stageJumboMaster = "Soberano del estanque",
    .stagePrimeLarge = "Gigante de primera",
    .stageSwiftAdult = "Adulto esbelto",
    .trustDeepBond = "Vínculo profundo",
    .trustFriendly = "Amistoso",
    .trustWarmingUp = "Tomando confianza",
    .trustShy = "Tímido",
    .shopRyukinName = "Ryukin cálico",
    .shopRyukinBadge = "El favorito",
    .shopRyukinSubtitle =
        "Un encantador Ryukin rojo y blanco con aletas de velo translúcidas de cuatro lóbulos.",
    .shopButterflyName = "Koi mariposa platino",
    .shopButterflyBadge = "Variedad rara",
    .shopButterflySubtitle =
        "Un elegante koi Hirenaga cuyas aletas blanco plateado ondean como seda bajo la luz de la luna.",
    .shopSturgeonName = "Esturión real dorado",
    .shopSturgeonBadge = "Guardián del estanque",
    .shopSturgeonSubtitle = "Un místico esturión dorado con placas nacaradas en forma de diamante, capaz de "
                            "alcanzar hasta 64 cm.",
    .bannerResetStarter = "Has comenzado un nuevo santuario con 7 alevines de koi.",
    .bannerResetFailed = "No se pudo comenzar un nuevo santuario. Los kois siguen igual.",
    .bannerLockEnabled =
        [](std::string_view name) {
            return concat({"Se ha activado la protección para ", name, "."});
        },
    .bannerLockDisabled =
        [](std::string_view name) {
            return concat({"Se ha desactivado la protección para ", name, "."});
        },
    .bannerCannotSellLocked = "No se puede ceder un pez bloqueado. Desbloquéalo primero.",
    .bannerLastFishWarning = "¡Es el último pez de tu estanque! Cuídalo un poco más antes de cederlo.",
    .bannerSoldEarnedPearls =
        [](std::string_view name, std::int64_t pearls) {
            return concat({"Has cedido a ", name, " a un buen coleccionista por +",
                           Count(AppLanguage::es, pearls),
                           plural(AppLanguage::es, pearls, " perla", " perlas"), "."});
        },
    .bannerPondFull =
        [](std::int64_t capacity) {
            return concat({"El estanque está lleno (", Count(AppLanguage::es, capacity),
                           plural(AppLanguage::es, capacity, " pez). Cede", " peces). Cede"),
                           " primero un ejemplar adulto para hacer sitio."});
        },
    .bannerNotEnoughPearls =
        [](std::int64_t needed, std::int64_t owned) {
            return concat({"No tienes suficientes perlas lunares (necesitas ", Count(AppLanguage::es, needed),
                           " · tienes ", Count(AppLanguage::es, owned),
                           "). ¡Alimenta a tus kois o cede un adulto!"});
        },
    .bannerAdoptedWelcome =
        [](std::string_view name) {
            return concat({"Un nuevo ", name, " nada ya en tu estanque a la luz de la luna."});
        },
};

constexpr PondStrings kBrazilianPortuguese{
    .sheetTitle = "Meu santuário de carpas",
    .closeButton = "Fechar",
    .cancelButton = "Cancelar",
    .saveButton = "Salvar",
    .adoptSectionTitle = "Adotar novo peixe",
    .adoptStarterFryButton = "+ Adotar filhote de carpa (40 pérolas)",
    .rosterTitle =
        [](std::int64_t count) {
            return concat({"Peixes no lago (", Count(AppLanguage::ptBR, count), ")"});
        },
    .resetPondButton = "Redefinir lago",
    .resetConfirmPrompt = "Redefinir o lago?",
    .resetConfirmExecute = "Redefinir",
    .pearlsPrice =
        [](std::int64_t pearls) {
            return concat(
                {Count(AppLanguage::ptBR, pearls), plural(AppLanguage::ptBR, pearls, " pérola", " pérolas")});
        },
    .shopFullButton = "Lago cheio",
    .shopAdoptButton = "Adotar",
    .shopInsufficientButton = "Sem saldo",
    .nicknamePlaceholder = "Apelido",
    .editNicknameA11y =
        [](std::string_view name) {
            return concat({"Editar apelido de ", name});
        },
    .quotedNickname =
        [](std::string_view nickname) {
            return concat({"“", nickname, "”"});
        },
    .fishNicknamedTitle =
        [](std::string_view variety, std::string_view nickname) {
            return concat({variety, " “", nickname, "”"});
        },
    .fishGenAndMeals =
        [](std::int64_t generation, std::int64_t meals) {
            return concat({Decimal(generation), "ª ger. · ", Count(AppLanguage::ptBR, meals),
                           plural(AppLanguage::ptBR, meals, " refeição", " refeições")});
        },
    .fishDefaultGenTitle =
        [](std::int64_t generation, std::string_view species) {
            return concat({species, " (", Decimal(generation), "ª ger.)"});
        },
    .summonButton = "Chamar",
    .lockedButton = "Bloqueado",
    .lockButton = "Bloquear",
    .keepProtectedButton = "Protegido",
    .releaseForPearlsButton =
        [](std::int64_t pearls) {
            return concat({"Doar +", Count(AppLanguage::ptBR, pearls)});
        },
    .speciesKohaku = "Carpa Kohaku",
    .speciesYamabuki = "Carpa dourada Yamabuki",
    .speciesSanke = "Carpa tricolor Sanke",
    .speciesTancho = "Carpa Tancho",
    .speciesRyukin = "Kinguio ryukin calicô",
    .speciesButterfly = "Carpa-borboleta platinada",
    .speciesSturgeon = "Esturjão dourado",
    .speciesGenericKoi = "Carpa Nishikigoi",
    .stageFry = "Filhote",
    .stageJuvenile = "Jovem",
    .stageAdult = "Adulto",
    .stageJumboGoldfish = "Ryukin gigante",
    .stagePondGuardian = "Guardião do lago",
    .stageJumboMaster = "Soberano do lago",
    .stagePrimeLarge = "Gigante supremo",
    .stageSwiftAdult = "Adulto esguio",
    .trustDeepBond = "Laço profundo",
    .trustFriendly = "Amigável",
    .trustWarmingUp = "Criando confiança",
    .trustShy = "Arisco",
    .shopRyukinName = "Kinguio ryukin calicô",
    .shopRyukinBadge = "Favorito do público",
    .shopRyukinSubtitle =
        "Um encantador Ryukin vermelho e branco com nadadeiras véu translúcidas de quatro lóbulos.",
    .shopButterflyName = "Carpa-borboleta platinada",
    .shopButterflyBadge = "Variedade rara",
    .shopButterflySubtitle =
        "Uma elegante carpa Hirenaga cujas nadadeiras branco-prateadas deslizam como seda sob o luar.",
    .shopSturgeonName = "Esturjão real dourado",
    .shopSturgeonBadge = "Guardião do lago",
    .shopSturgeonSubtitle =
        "Um místico esturjão dourado com escudos perolados no dorso, chegando a majestosos 64 cm.",
    .bannerResetStarter = "Novo santuário criado com 7 filhotes de carpa.",
    .bannerResetFailed = "Não foi possível começar um novo santuário. As carpas continuam iguais.",
    .bannerLockEnabled =
        [](std::string_view name) {
            return concat({"Bloqueio ativado para ", name, "."});
        },
    .bannerLockDisabled =
        [](std::string_view name) {
            return concat({"Bloqueio removido de ", name, "."});
        },
    .bannerCannotSellLocked = "Peixes bloqueados não podem ser doados. Remova o bloqueio primeiro.",
    .bannerLastFishWarning = "Este é o último peixe do seu lago! Cuide dele mais um pouco antes de doá-lo.",
    .bannerSoldEarnedPearls =
        [](std::string_view name, std::int64_t pearls) {
            return concat({name, " encontrou um novo lar e você recebeu ", Count(AppLanguage::ptBR, pearls),
                           plural(AppLanguage::ptBR, pearls, " pérola", " pérolas"), "."});
        },
    .bannerPondFull =
        [](std::int64_t capacity) {
            return concat({"O lago atingiu a capacidade máxima (", Count(AppLanguage::ptBR, capacity),
                           plural(AppLanguage::ptBR, capacity, " peixe).", " peixes)."),
                           " Doe um peixe adulto para abrir espaço."});
        },
    .bannerNotEnoughPearls =
        [](std::int64_t needed, std::int64_t owned) {
            return concat({"Pérolas do luar insuficientes (necessárias: ", Count(AppLanguage::ptBR, needed),
                           " · você tem: ", Count(AppLanguage::ptBR, owned),
                           "). Alimente suas carpas ou doe um adulto!"});
        },
    .bannerAdoptedWelcome =
        [](std::string_view name) {
            return concat({"Novo peixe no seu lago ao luar: ", name, "."});
        },
};

constexpr PondStrings kItalian{
    .sheetTitle = "Il mio santuario delle koi",
    .closeButton = "Chiudi",
    .cancelButton = "Annulla",
    .saveButton = "Salva",
    .adoptSectionTitle = "Adotta un nuovo pesce",
    .adoptStarterFryButton = "+ Adotta un avannotto di koi (40 perle)",
    .rosterTitle =
        [](std::int64_t count) {
            return concat({"Abitanti del laghetto (", Count(AppLanguage::it, count), ")"});
        },
    .resetPondButton = "Reimposta laghetto",
    .resetConfirmPrompt = "Reimpostare il laghetto?",
    .resetConfirmExecute = "Reimposta",
    .pearlsPrice =
        [](std::int64_t pearls) {
            return concat(
                {Count(AppLanguage::it, pearls), plural(AppLanguage::it, pearls, " perla", " perle")});
        },
    .shopFullButton = "Laghetto pieno",
    .shopAdoptButton = "Adotta",
    .shopInsufficientButton = "Costa troppo",
    .nicknamePlaceholder = "Soprannome",
    .editNicknameA11y =
        [](std::string_view name) {
            return concat({"Modifica soprannome di ", name});
        },
    .quotedNickname =
        [](std::string_view nickname) {
            return concat({"«", nickname, "»"});
        },
    .fishNicknamedTitle =
        [](std::string_view variety, std::string_view nickname) {
            return concat({variety, " «", nickname, "»"});
        },
    .fishGenAndMeals =
        [](std::int64_t generation, std::int64_t meals) {
            return concat({Decimal(generation), "ª gen. · ", Count(AppLanguage::it, meals),
                           plural(AppLanguage::it, meals, " pasto", " pasti")});
        },
    .fishDefaultGenTitle =
        [](std::int64_t generation, std::string_view species) {
            return concat({species, " (", Decimal(generation), "ª gen.)"});
        },
    .summonButton = "Richiama",
    .lockedButton = "Bloccato",
    .lockButton = "Blocca",
    .keepProtectedButton = "Protetto",
    .releaseForPearlsButton =
        [](std::int64_t pearls) {
            return concat({"Affida +", Count(AppLanguage::it, pearls)});
        },
    .speciesKohaku = "Koi Kohaku",
    .speciesYamabuki = "Koi dorata Yamabuki",
    .speciesSanke = "Koi tricolore Sanke",
    .speciesTancho = "Koi Tancho",
    .speciesRyukin = "Pesce rosso Ryukin calico",
    .speciesButterfly = "Koi farfalla platino",
    .speciesSturgeon = "Storione dorato",
    .speciesGenericKoi = "Nishikigoi",
    .stageFry = "Avannotto",
    .stageJuvenile = "Giovane",
    .stageAdult = "Adulto",
    .stageJumboGoldfish = "Ryukin gigante",
    .stagePondGuardian = "Custode del laghetto",
    .stageJumboMaster = "Sovrano del laghetto",
    .stagePrimeLarge = "Gigante di pregio",
    .stageSwiftAdult = "Adulto slanciato",
    .trustDeepBond = "Legame profondo",
    .trustFriendly = "Amichevole",
    .trustWarmingUp = "Prende confidenza",
    .trustShy = "Timido",
    .shopRyukinName = "Pesce rosso Ryukin calico",
    .shopRyukinBadge = "Il preferito",
    .shopRyukinSubtitle =
        "Un affascinante Ryukin bianco e rosso con fluenti pinne a velo traslucide a quattro lobi.",
    .shopButterflyName = "Koi farfalla platino (Hirenaga)",
    .shopButterflyBadge = "Varietà rara",
    .shopButterflySubtitle =
        "Un’elegante koi Hirenaga dalle pinne bianco argento che ondeggiano come seta sotto la luna.",
    .shopSturgeonName = "Storione reale dorato",
    .shopSturgeonBadge = "Custode del laghetto",
    .shopSturgeonSubtitle = "Un mistico storione dorato ornato di scudi madreperlati a diamante, capace di "
                            "crescere fino a 64 cm.",
    .bannerResetStarter = "Nuovo santuario avviato con 7 avannotti di koi.",
    .bannerResetFailed = "Impossibile avviare un nuovo santuario. Le koi restano invariate.",
    .bannerLockEnabled =
        [](std::string_view name) {
            return concat({"Protezione attivata per ", name, "."});
        },
    .bannerLockDisabled =
        [](std::string_view name) {
            return concat({"Protezione rimossa per ", name, "."});
        },
    .bannerCannotSellLocked = "Un pesce bloccato non può essere affidato. Sbloccalo prima.",
    .bannerLastFishWarning =
        "È l’ultimo pesce rimasto nel laghetto! Fagli prendere ancora un po’ di forza prima di affidarlo.",
    .bannerSoldEarnedPearls =
        [](std::string_view name, std::int64_t pearls) {
            return concat({"Hai affidato ", name, " a un appassionato ricevendo +",
                           Count(AppLanguage::it, pearls),
                           plural(AppLanguage::it, pearls, " perla", " perle"), "."});
        },
    .bannerPondFull =
        [](std::int64_t capacity) {
            return concat({"Il laghetto è al completo (", Count(AppLanguage::it, capacity),
                           plural(AppLanguage::it, capacity, " pesce).", " pesci)."),
                           " Affida prima un esemplare adulto per fare spazio."});
        },
    .bannerNotEnoughPearls =
        [](std::int64_t needed, std::int64_t owned) {
            return concat({"Perle di luna insufficienti (richieste: ", Count(AppLanguage::it, needed),
                           " · disponibili: ", Count(AppLanguage::it, owned),
                           "). Nutri le koi o affida un adulto!"});
        },
    .bannerAdoptedWelcome =
        [](std::string_view name) {
            return concat({"Un nuovo esemplare di ", name, " nuota ora nel tuo laghetto."});
        },
};

} // namespace

PondStrings makePondStrings(AppLanguage language) {
    return tableForLanguage(language, kEnglish, kKorean, kJapanese, kSimplifiedChinese, kTraditionalChinese,
                            kGerman, kFrench, kSpanish, kBrazilianPortuguese, kItalian);
}

void visitTexts(const PondStrings& s, const LocaleTextVisitor& visit) {
    visit("sheetTitle", s.sheetTitle);
    visit("closeButton", s.closeButton);
    visit("cancelButton", s.cancelButton);
    visit("saveButton", s.saveButton);
    visit("adoptSectionTitle", s.adoptSectionTitle);
    visit("adoptStarterFryButton", s.adoptStarterFryButton);
    visit("resetPondButton", s.resetPondButton);
    visit("resetConfirmPrompt", s.resetConfirmPrompt);
    visit("resetConfirmExecute", s.resetConfirmExecute);
    visit("shopFullButton", s.shopFullButton);
    visit("shopAdoptButton", s.shopAdoptButton);
    visit("shopInsufficientButton", s.shopInsufficientButton);
    visit("nicknamePlaceholder", s.nicknamePlaceholder);
    visit("summonButton", s.summonButton);
    visit("lockedButton", s.lockedButton);
    visit("lockButton", s.lockButton);
    visit("keepProtectedButton", s.keepProtectedButton);
    visit("speciesKohaku", s.speciesKohaku);
    visit("speciesYamabuki", s.speciesYamabuki);
    visit("speciesSanke", s.speciesSanke);
    visit("speciesTancho", s.speciesTancho);
    visit("speciesRyukin", s.speciesRyukin);
    visit("speciesButterfly", s.speciesButterfly);
    visit("speciesSturgeon", s.speciesSturgeon);
    visit("speciesGenericKoi", s.speciesGenericKoi);
    visit("stageFry", s.stageFry);
    visit("stageJuvenile", s.stageJuvenile);
    visit("stageAdult", s.stageAdult);
    visit("stageJumboGoldfish", s.stageJumboGoldfish);
    visit("stagePondGuardian", s.stagePondGuardian);
    visit("stageJumboMaster", s.stageJumboMaster);
    visit("stagePrimeLarge", s.stagePrimeLarge);
    visit("stageSwiftAdult", s.stageSwiftAdult);
    visit("trustDeepBond", s.trustDeepBond);
    visit("trustFriendly", s.trustFriendly);
    visit("trustWarmingUp", s.trustWarmingUp);
    visit("trustShy", s.trustShy);
    visit("shopRyukinName", s.shopRyukinName);
    visit("shopRyukinBadge", s.shopRyukinBadge);
    visit("shopRyukinSubtitle", s.shopRyukinSubtitle);
    visit("shopButterflyName", s.shopButterflyName);
    visit("shopButterflyBadge", s.shopButterflyBadge);
    visit("shopButterflySubtitle", s.shopButterflySubtitle);
    visit("shopSturgeonName", s.shopSturgeonName);
    visit("shopSturgeonBadge", s.shopSturgeonBadge);
    visit("shopSturgeonSubtitle", s.shopSturgeonSubtitle);
    visit("bannerResetStarter", s.bannerResetStarter);
    visit("bannerResetFailed", s.bannerResetFailed);
    visit("bannerCannotSellLocked", s.bannerCannotSellLocked);
    visit("bannerLastFishWarning", s.bannerLastFishWarning);
}

void visitLists(const PondStrings&, const LocaleListVisitor&) {}

} // namespace app_locale
