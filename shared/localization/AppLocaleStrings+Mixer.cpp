#include "shared/localization/AppLocaleStrings+Mixer.h"

#include "shared/localization/LocaleFormat.h"

namespace app_locale {
namespace {

constexpr std::string_view kEnglishKeys[] = {"C Major",  "D♭ Major", "D Major",  "E♭ Major",
                                             "E Major",  "F Major",  "F♯ Major", "G Major",
                                             "A♭ Major", "A Major",  "B♭ Major", "B Major"};
constexpr std::string_view kKoreanKeys[] = {"C장조",  "D♭장조", "D장조",  "E♭장조", "E장조",  "F장조",
                                            "F♯장조", "G장조",  "A♭장조", "A장조",  "B♭장조", "B장조"};
constexpr std::string_view kJapaneseKeys[] = {"ハ長調",   "変ニ長調", "ニ長調",   "変ホ長調",
                                              "ホ長調",   "ヘ長調",   "嬰ヘ長調", "ト長調",
                                              "変イ長調", "イ長調",   "変ロ長調", "ロ長調"};
constexpr std::string_view kSimplifiedChineseKeys[] = {"C大调",  "D♭大调", "D大调",  "E♭大调",
                                                       "E大调",  "F大调",  "F♯大调", "G大调",
                                                       "A♭大调", "A大调",  "B♭大调", "B大调"};
constexpr std::string_view kTraditionalChineseKeys[] = {"C大調",  "D♭大調", "D大調",  "E♭大調",
                                                        "E大調",  "F大調",  "F♯大調", "G大調",
                                                        "A♭大調", "A大調",  "B♭大調", "B大調"};
constexpr std::string_view kGermanKeys[] = {"C-Dur",   "Des-Dur", "D-Dur",  "Es-Dur", "E-Dur", "F-Dur",
                                            "Fis-Dur", "G-Dur",   "As-Dur", "A-Dur",  "B-Dur", "H-Dur"};
constexpr std::string_view kFrenchKeys[] = {"do majeur",  "ré♭ majeur", "ré majeur",  "mi♭ majeur",
                                            "mi majeur",  "fa majeur",  "fa♯ majeur", "sol majeur",
                                            "la♭ majeur", "la majeur",  "si♭ majeur", "si majeur"};
constexpr std::string_view kSpanishKeys[] = {"do mayor",  "re♭ mayor", "re mayor",  "mi♭ mayor",
                                             "mi mayor",  "fa mayor",  "fa♯ mayor", "sol mayor",
                                             "la♭ mayor", "la mayor",  "si♭ mayor", "si mayor"};
constexpr std::string_view kBrazilianPortugueseKeys[] = {"dó maior",  "ré♭ maior", "ré maior",  "mi♭ maior",
                                                         "mi maior",  "fá maior",  "fá♯ maior", "sol maior",
                                                         "lá♭ maior", "lá maior",  "si♭ maior", "si maior"};
constexpr std::string_view kItalianKeys[] = {"do maggiore",  "re♭ maggiore", "re maggiore",  "mi♭ maggiore",
                                             "mi maggiore",  "fa maggiore",  "fa♯ maggiore", "sol maggiore",
                                             "la♭ maggiore", "la maggiore",  "si♭ maggiore", "si maggiore"};

constexpr MixerAndMusicStrings kEnglish{
    .livePreviewBadge = "Live Preview",
    .resetDefaultsButton = "Reset Defaults",
    .resetConfirmPrompt = "Reset mixer?",
    .resetConfirmExecute = "Reset",
    .visualGroupTitle = "Visuals",
    .colorMoodLabel = "Color Mood",
    .intensityLabel = "Intensity",
    .sizeLabel = "Size",
    .densityLabel = "Density",
    .koiPondRowTitle = "Koi Pond",
    .pondSummaryBadge =
        [](std::int64_t fish, std::int64_t capacity, std::int64_t coins) {
            return concat({Count(AppLanguage::en, fish), "/", Count(AppLanguage::en, capacity), " Koi · ",
                           Count(AppLanguage::en, coins),
                           plural(AppLanguage::en, coins, " Pearl", " Pearls")});
        },
    .feedButton = "Feed",
    .managePondButton = "Manage Pond",
    .soundGroupTitle = "Soundscape",
    .masterSoundLabel = "Master Sound",
    .masterInlineLabel = "Master",
    .masterVolumeA11y = "Master Volume",
    .volumeInlineLabel = "Vol",
    .clarityInlineLabel = "Tone",
    .pitchInlineLabel = "Pitch",
    .testButton = "Test",
    .musicGroupTitle = "Background Music",
    .musicPlayToggleTitle = "Play Background Music",
    .musicPlayToggleSubtitle = "Play the built-in pieces alongside your own MP3 and MIDI tracks",
    .prevTrackA11y = "Previous Track",
    .playA11y = "Play",
    .pauseA11y = "Pause",
    .nextTrackA11y = "Next Track",
    .repeatLoopAll = "Repeat All",
    .repeatLoopOne = "Repeat One",
    .repeatShuffle = "Shuffle",
    .musicVolumeInlineLabel = "Music Vol",
    .musicVolumeA11y = "Background Music Volume",
    .playbackPositionA11y = "Playback Position",
    .trackBadgeBuiltinWithDuration =
        [](std::string_view duration) {
            return concat({"Built-in · ", duration});
        },
    .trackBadgeExternal = "Custom Audio",
    .trackBadgeBuiltin = "Built-in",
    .musicDropZonePrompt = "Add MP3, WAV, or MIDI Files (Click or Drag & Drop Here)",
    .customMp3ModeLabel = "Custom Audio Mode",
    .originalPlaybackChip = "Original Audio",
    .musicBoxResynthChip = "Moonlight Music Box",
    .waveformAnalysisPrefix =
        [](std::string_view summary) {
            return concat({"Harmonic Analysis · ", summary});
        },
    .musicReactiveFallbackLabel = "Sync Water Shimmer to Music",
    .builtinTrack0Title = "Song of Moonlit Water",
    .builtinTrack1Title = "Sakura Night Breeze Nocturne",
    .builtinTrack2Title = "Starlight Lake Canon (Veskaro · Moonlight Harp)",
    .builtinSynthSuffix =
        [](std::string_view title) {
            return concat({title, " (Built-in Synth)"});
        },
    .majorKeyNames = kEnglishKeys,
    .resynthArrangedSummary =
        [](std::string_view key, std::int64_t n) {
            return concat({key, " Music Box · ", Count(AppLanguage::en, n),
                           plural(AppLanguage::en, n, " note", " notes")});
        },
    .resynthAnalyzing = "Analyzing melody for music box arrangement…",
    .resynthFallbackOriginal = "Subtle melody — playing original audio instead",
    .deleteTrackA11y =
        [](std::string_view title) {
            return concat({"Remove “", title, "”"});
        },
};

constexpr MixerAndMusicStrings kKorean{
    .livePreviewBadge = "실시간 미리보기",
    .resetDefaultsButton = "기본값으로 복원",
    .resetConfirmPrompt = "믹서를 초기화할까요?",
    .resetConfirmExecute = "초기화",
    .visualGroupTitle = "비주얼",
    .colorMoodLabel = "색감",
    .intensityLabel = "강도",
    .sizeLabel = "크기",
    .densityLabel = "밀도",
    .koiPondRowTitle = "비단잉어 연못",
    .pondSummaryBadge =
        [](std::int64_t fish, std::int64_t capacity, std::int64_t coins) {
            return concat({Count(AppLanguage::ko, fish), "/", Count(AppLanguage::ko, capacity),
                           "마리 · 진주 ", Count(AppLanguage::ko, coins), "개"});
        },
    .feedButton = "먹이 주기",
    .managePondButton = "연못 관리",
    .soundGroupTitle = "사운드스케이프",
    .masterSoundLabel = "마스터 사운드",
    .masterInlineLabel = "마스터",
    .masterVolumeA11y = "마스터 볼륨",
    .volumeInlineLabel = "볼륨",
    .clarityInlineLabel = "음색",
    .pitchInlineLabel = "음높이",
    .testButton = "테스트",
    .musicGroupTitle = "배경 음악",
    .musicPlayToggleTitle = "배경 음악 재생",
    .musicPlayToggleSubtitle = "내장 곡과 직접 추가한 MP3 · MIDI 음원을 재생합니다",
    .prevTrackA11y = "이전 트랙",
    .playA11y = "재생",
    .pauseA11y = "일시 정지",
    .nextTrackA11y = "다음 트랙",
    .repeatLoopAll = "전체 반복",
    .repeatLoopOne = "한 곡 반복",
    .repeatShuffle = "셔플",
    .musicVolumeInlineLabel = "음악 볼륨",
    .musicVolumeA11y = "배경 음악 볼륨",
    .playbackPositionA11y = "재생 위치",
    .trackBadgeBuiltinWithDuration =
        [](std::string_view duration) {
            return concat({"기본 · ", duration});
        },
    .trackBadgeExternal = "사용자 음원",
    .trackBadgeBuiltin = "기본",
    .musicDropZonePrompt = "MP3, WAV, MIDI 파일 추가 (클릭하거나 여기로 끌어다 놓기)",
    .customMp3ModeLabel = "사용자 음원 모드",
    .originalPlaybackChip = "원곡",
    .musicBoxResynthChip = "달빛 오르골",
    .waveformAnalysisPrefix =
        [](std::string_view summary) {
            return concat({"파형 분석 · ", summary});
        },
    .musicReactiveFallbackLabel = "음악에 맞춰 물결 반짝임",
    .builtinTrack0Title = "달빛 수면의 노래",
    .builtinTrack1Title = "벚꽃 밤바람 녹턴",
    .builtinTrack2Title = "별빛 호수 캐논 (Veskaro · 달빛 하프)",
    .builtinSynthSuffix =
        [](std::string_view title) {
            return concat({title, " (내장 연주)"});
        },
    .majorKeyNames = kKoreanKeys,
    .resynthArrangedSummary =
        [](std::string_view key, std::int64_t n) {
            return concat({key, " 오르골 편곡 · 음표 ", Count(AppLanguage::ko, n), "개"});
        },
    .resynthAnalyzing = "파형 분석 및 오르골 음표 변환 중…",
    .resynthFallbackOriginal = "추출 가능한 선율이 적어 원곡으로 재생합니다",
    .deleteTrackA11y =
        [](std::string_view title) {
            return concat({"‘", title, "’ 트랙 삭제"});
        },
};

constexpr MixerAndMusicStrings kJapanese{
    .livePreviewBadge = "ライブプレビュー",
    .resetDefaultsButton = "初期設定に戻す",
    .resetConfirmPrompt = "ミキサーをリセットしますか？",
    .resetConfirmExecute = "リセット",
    .visualGroupTitle = "ビジュアル",
    .colorMoodLabel = "カラームード",
    .intensityLabel = "強さ",
    .sizeLabel = "サイズ",
    .densityLabel = "密度",
    .koiPondRowTitle = "錦鯉の池",
    .pondSummaryBadge =
        [](std::int64_t fish, std::int64_t capacity, std::int64_t coins) {
            return concat({Count(AppLanguage::ja, fish), "/", Count(AppLanguage::ja, capacity), "匹・真珠",
                           Count(AppLanguage::ja, coins), "個"});
        },
    .feedButton = "餌をあげる",
    .managePondButton = "池を管理",
    .soundGroupTitle = "サウンドスケープ",
    .masterSoundLabel = "マスターサウンド",
    .masterInlineLabel = "マスター",
    .masterVolumeA11y = "マスター音量",
    .volumeInlineLabel = "音量",
    .clarityInlineLabel = "音色",
    .pitchInlineLabel = "ピッチ",
    .testButton = "テスト",
    .musicGroupTitle = "BGM",
    .musicPlayToggleTitle = "BGM を再生",
    .musicPlayToggleSubtitle = "内蔵の楽曲に加え、お手持ちの MP3・MIDI 音源も再生できます",
    .prevTrackA11y = "前のトラック",
    .playA11y = "再生",
    .pauseA11y = "一時停止",
    .nextTrackA11y = "次のトラック",
    .repeatLoopAll = "全曲リピート",
    .repeatLoopOne = "1曲リピート",
    .repeatShuffle = "シャッフル",
    .musicVolumeInlineLabel = "BGM 音量",
    .musicVolumeA11y = "BGM の音量",
    .playbackPositionA11y = "再生位置",
    .trackBadgeBuiltinWithDuration =
        [](std::string_view duration) {
            return concat({"内蔵・", duration});
        },
    .trackBadgeExternal = "カスタム音源",
    .trackBadgeBuiltin = "内蔵",
    .musicDropZonePrompt = "MP3・WAV・MIDI ファイルを追加（クリックまたはここへドラッグ＆ドロップ）",
    .customMp3ModeLabel = "カスタム音源モード",
    .originalPlaybackChip = "オリジナル音源",
    .musicBoxResynthChip = "月光オルゴール",
    .waveformAnalysisPrefix =
        [](std::string_view summary) {
            return concat({"倍音解析・", summary});
        },
    .musicReactiveFallbackLabel = "水面のきらめきを音楽と同期",
    .builtinTrack0Title = "月光の水面の歌",
    .builtinTrack1Title = "夜桜の風ノクターン",
    .builtinTrack2Title = "星影の湖カノン（Veskaro・月光ハープ）",
    .builtinSynthSuffix =
        [](std::string_view title) {
            return concat({title, "（内蔵音源）"});
        },
    .majorKeyNames = kJapaneseKeys,
    .resynthArrangedSummary =
        [](std::string_view key, std::int64_t n) {
            return concat({key, " オルゴール編曲・", Count(AppLanguage::ja, n), "音"});
        },
    .resynthAnalyzing = "メロディを解析してオルゴール譜に変換中…",
    .resynthFallbackOriginal = "抽出できるメロディが少ないため、オリジナル音源で再生します",
    .deleteTrackA11y =
        [](std::string_view title) {
            return concat({"「", title, "」を削除"});
        },
};

constexpr MixerAndMusicStrings kSimplifiedChinese{
    .livePreviewBadge = "实时预览",
    .resetDefaultsButton = "恢复默认",
    .resetConfirmPrompt = "确定恢复混音器默认设置吗？",
    .resetConfirmExecute = "确认恢复",
    .visualGroupTitle = "视觉效果",
    .colorMoodLabel = "色彩氛围",
    .intensityLabel = "强度",
    .sizeLabel = "大小",
    .densityLabel = "密度",
    .koiPondRowTitle = "锦鲤池塘",
    .pondSummaryBadge =
        [](std::int64_t fish, std::int64_t capacity, std::int64_t coins) {
            return concat({Count(AppLanguage::zhHans, fish), "/", Count(AppLanguage::zhHans, capacity),
                           " 尾 · ", Count(AppLanguage::zhHans, coins), " 颗珍珠"});
        },
    .feedButton = "投喂",
    .managePondButton = "管理池塘",
    .soundGroupTitle = "声景",
    .masterSoundLabel = "总音效",
    .masterInlineLabel = "主音量",
    .masterVolumeA11y = "主音量",
    .volumeInlineLabel = "音量",
    .clarityInlineLabel = "音色",
    .pitchInlineLabel = "音高",
    .testButton = "试听",
    .musicGroupTitle = "背景音乐",
    .musicPlayToggleTitle = "播放背景音乐",
    .musicPlayToggleSubtitle = "播放内置曲目，以及你自行导入的 MP3 与 MIDI 乐曲",
    .prevTrackA11y = "上一首",
    .playA11y = "播放",
    .pauseA11y = "暂停",
    .nextTrackA11y = "下一首",
    .repeatLoopAll = "列表循环",
    .repeatLoopOne = "单曲循环",
    .repeatShuffle = "随机播放",
    .musicVolumeInlineLabel = "音乐音量",
    .musicVolumeA11y = "背景音乐音量",
    .playbackPositionA11y = "播放进度",
    .trackBadgeBuiltinWithDuration =
        [](std::string_view duration) {
            return concat({"内置 · ", duration});
        },
    .trackBadgeExternal = "自定义音频",
    .trackBadgeBuiltin = "内置",
    .musicDropZonePrompt = "添加 MP3、WAV 或 MIDI 文件（点击或拖放到此处）",
    .customMp3ModeLabel = "自定义音频模式",
    .originalPlaybackChip = "原曲",
    .musicBoxResynthChip = "月光八音盒",
    .waveformAnalysisPrefix =
        [](std::string_view summary) {
            return concat({"谐波分析 · ", summary});
        },
    .musicReactiveFallbackLabel = "水面波光随音乐律动",
    .builtinTrack0Title = "月映水波之歌",
    .builtinTrack1Title = "夜樱微风夜曲",
    .builtinTrack2Title = "星湖卡农（Veskaro · 月光竖琴）",
    .builtinSynthSuffix =
        [](std::string_view title) {
            return concat({title, "（内置合成）"});
        },
    .majorKeyNames = kSimplifiedChineseKeys,
    .resynthArrangedSummary =
        [](std::string_view key, std::int64_t n) {
            return concat({key, "八音盒改编 · ", Count(AppLanguage::zhHans, n), " 个音符"});
        },
    .resynthAnalyzing = "正在解析旋律并生成八音盒编曲…",
    .resynthFallbackOriginal = "可提取的旋律较少，已自动为您播放原曲",
    .deleteTrackA11y =
        [](std::string_view title) {
            return concat({"移除“", title, "”"});
        },
};

constexpr MixerAndMusicStrings kTraditionalChinese{
    .livePreviewBadge = "即時預覽",
    .resetDefaultsButton = "回復預設值",
    .resetConfirmPrompt = "確定要回復混音器預設值嗎？",
    .resetConfirmExecute = "確定回復",
    .visualGroupTitle = "視覺效果",
    .colorMoodLabel = "色彩氛圍",
    .intensityLabel = "強度",
    .sizeLabel = "大小",
    .densityLabel = "密度",
    .koiPondRowTitle = "錦鯉池塘",
    .pondSummaryBadge =
        [](std::int64_t fish, std::int64_t capacity, std::int64_t coins) {
            return concat({Count(AppLanguage::zhHant, fish), "/", Count(AppLanguage::zhHant, capacity),
                           " 尾 · ", Count(AppLanguage::zhHant, coins), " 顆珍珠"});
        },
    .feedButton = "餵食",
    .managePondButton = "管理池塘",
    .soundGroupTitle = "聲景",
    .masterSoundLabel = "總音效",
    .masterInlineLabel = "總音量",
    .masterVolumeA11y = "總音量",
    .volumeInlineLabel = "音量",
    .clarityInlineLabel = "音色",
    .pitchInlineLabel = "音高",
    .testButton = "試聽",
    .musicGroupTitle = "背景音樂",
    .musicPlayToggleTitle = "播放背景音樂",
    .musicPlayToggleSubtitle = "播放內建曲目，以及你自行加入的 MP3 與 MIDI 音樂",
    .prevTrackA11y = "上一首",
    .playA11y = "播放",
    .pauseA11y = "暫停",
    .nextTrackA11y = "下一首",
    .repeatLoopAll = "全部重複",
    .repeatLoopOne = "單曲重複",
    .repeatShuffle = "隨機播放",
    .musicVolumeInlineLabel = "音樂音量",
    .musicVolumeA11y = "背景音樂音量",
    .playbackPositionA11y = "播放位置",
    .trackBadgeBuiltinWithDuration =
        [](std::string_view duration) {
            return concat({"內建 · ", duration});
        },
    .trackBadgeExternal = "自訂音訊",
    .trackBadgeBuiltin = "內建",
    .musicDropZonePrompt = "加入 MP3、WAV 或 MIDI 檔案（點按或拖放至此處）",
    .customMp3ModeLabel = "自訂音訊模式",
    .originalPlaybackChip = "原曲",
    .musicBoxResynthChip = "月光音樂盒",
    .waveformAnalysisPrefix =
        [](std::string_view summary) {
            return concat({"泛音波形分析 · ", summary});
        },
    .musicReactiveFallbackLabel = "水面波光隨音樂律動",
    .builtinTrack0Title = "月影湖畔之歌",
    .builtinTrack1Title = "櫻花夜風夜曲",
    .builtinTrack2Title = "星光湖畔卡農（Veskaro · 月光豎琴）",
    .builtinSynthSuffix =
        [](std::string_view title) {
            return concat({title, "（內建演奏）"});
        },
    .majorKeyNames = kTraditionalChineseKeys,
    .resynthArrangedSummary =
        [](std::string_view key, std::int64_t n) {
            return concat({key, "音樂盒改編 · ", Count(AppLanguage::zhHant, n), " 個音符"});
        },
    .resynthAnalyzing = "正在分析旋律並轉換為音樂盒音符…",
    .resynthFallbackOriginal = "可擷取旋律較少，將以原曲音訊播放",
    .deleteTrackA11y =
        [](std::string_view title) {
            return concat({"移除「", title, "」"});
        },
};

constexpr MixerAndMusicStrings kGerman{
    .livePreviewBadge = "Live-Vorschau",
    .resetDefaultsButton = "Zurücksetzen",
    .resetConfirmPrompt = "Mixer zurücksetzen?",
    .resetConfirmExecute = "Zurücksetzen",
    .visualGroupTitle = "Darstellung",
    .colorMoodLabel = "Farbstimmung",
    .intensityLabel = "Intensität",
    .sizeLabel = "Größe",
    .densityLabel = "Dichte",
    .koiPondRowTitle = "Koi-Teich",
    .pondSummaryBadge =
        [](std::int64_t fish, std::int64_t capacity, std::int64_t coins) {
            return concat({Count(AppLanguage::de, fish), "/", Count(AppLanguage::de, capacity), " Koi · ",
                           Count(AppLanguage::de, coins),
                           plural(AppLanguage::de, coins, " Perle", " Perlen")});
        },
    .feedButton = "Füttern",
    .managePondButton = "Teich verwalten",
    .soundGroupTitle = "Klangwelt",
    .masterSoundLabel = "Gesamtlautstärke",
    .masterInlineLabel = "Gesamt",
    .masterVolumeA11y = "Gesamtlautstärke",
    .volumeInlineLabel = "Lautst.",
    .clarityInlineLabel = "Klang",
    .pitchInlineLabel = "Tonhöhe",
    .testButton = "Testen",
    .musicGroupTitle = "Hintergrundmusik",
    .musicPlayToggleTitle = "Hintergrundmusik abspielen",
    .musicPlayToggleSubtitle = "Die integrierten Stücke sowie eigene MP3- und MIDI-Titel abspielen",
    .prevTrackA11y = "Vorheriger Titel",
    .playA11y = "Wiedergabe",
    .pauseA11y = "Pause",
    .nextTrackA11y = "Nächster Titel",
    .repeatLoopAll = "Alle wiederholen",
    .repeatLoopOne = "Titel wiederholen",
    .repeatShuffle = "Zufallswiedergabe",
    .musicVolumeInlineLabel = "Musik-Lautst.",
    .musicVolumeA11y = "Lautstärke der Hintergrundmusik",
    .playbackPositionA11y = "Wiedergabeposition",
    .trackBadgeBuiltinWithDuration =
        [](std::string_view duration) {
            return concat({"Integriert · ", duration});
        },
    .trackBadgeExternal = "Eigene Audiodatei",
    .trackBadgeBuiltin = "Integriert",
    .musicDropZonePrompt = "MP3-, WAV- oder MIDI-Dateien hinzufügen (klicken oder hierher ziehen)",
    .customMp3ModeLabel = "Modus für eigene Audiodateien",
    .originalPlaybackChip = "Originalton",
    .musicBoxResynthChip = "Mondschein-Spieluhr",
    .waveformAnalysisPrefix =
        [](std::string_view summary) {
            return concat({"Klanganalyse · ", summary});
        },
    .musicReactiveFallbackLabel = "Wasserglitzern mit der Musik synchronisieren",
    .builtinTrack0Title = "Lied des Mondscheinsees",
    .builtinTrack1Title = "Sakura-Nachtwind-Nocturne",
    .builtinTrack2Title = "Sternensee-Kanon (Veskaro · Mondscheinharfe)",
    .builtinSynthSuffix =
        [](std::string_view title) {
            return concat({title, " (Integrierter Synth)"});
        },
    .majorKeyNames = kGermanKeys,
    .resynthArrangedSummary =
        [](std::string_view key, std::int64_t n) {
            return concat({key, "-Spieluhr · ", Count(AppLanguage::de, n),
                           plural(AppLanguage::de, n, " Note", " Noten")});
        },
    .resynthAnalyzing = "Melodie wird für Spieluhr-Arrangement analysiert…",
    .resynthFallbackOriginal = "Zu dezente Melodie – Originalton wird abgespielt",
    .deleteTrackA11y =
        [](std::string_view title) {
            return concat({"„", title, "“ entfernen"});
        },
};

constexpr MixerAndMusicStrings kFrench{
    .livePreviewBadge = "Aperçu en direct",
    .resetDefaultsButton = "Réinitialiser",
    .resetConfirmPrompt = "Réinitialiser le mixeur ?",
    .resetConfirmExecute = "Confirmer",
    .visualGroupTitle = "Visuels",
    .colorMoodLabel = "Ambiance colorée",
    .intensityLabel = "Intensité",
    .sizeLabel = "Taille",
    .densityLabel = "Densité",
    .koiPondRowTitle = "Bassin des koïs",
    .pondSummaryBadge =
        [](std::int64_t fish, std::int64_t capacity, std::int64_t coins) {
            return concat({Count(AppLanguage::fr, fish), "/", Count(AppLanguage::fr, capacity),
                           plural(AppLanguage::fr, capacity, " koï · ", " koïs · "),
                           Count(AppLanguage::fr, coins),
                           plural(AppLanguage::fr, coins, " perle", " perles")});
        },
    .feedButton = "Nourrir",
    .managePondButton = "Gérer le bassin",
    .soundGroupTitle = "Paysage sonore",
    .masterSoundLabel = "Son principal",
    .masterInlineLabel = "Principal",
    .masterVolumeA11y = "Volume principal",
    .volumeInlineLabel = "Vol.",
    .clarityInlineLabel = "Timbre",
    .pitchInlineLabel = "Hauteur",
    .testButton = "Tester",
    .musicGroupTitle = "Musique de fond",
    .musicPlayToggleTitle = "Lire la musique de fond",
    .musicPlayToggleSubtitle = "Écoutez les morceaux intégrés ainsi que vos propres fichiers MP3 et MIDI",
    .prevTrackA11y = "Morceau précédent",
    .playA11y = "Lecture",
    .pauseA11y = "Pause",
    .nextTrackA11y = "Morceau suivant",
    .repeatLoopAll = "Tout répéter",
    .repeatLoopOne = "Répéter le morceau",
    .repeatShuffle = "Aléatoire",
    .musicVolumeInlineLabel = "Vol. musique",
    .musicVolumeA11y = "Volume de la musique de fond",
    .playbackPositionA11y = "Position de lecture",
    .trackBadgeBuiltinWithDuration =
        [](std::string_view duration) {
            return concat({"Intégré · ", duration});
        },
    .trackBadgeExternal = "Audio personnel",
    .trackBadgeBuiltin = "Intégré",
    .musicDropZonePrompt = "Ajouter des fichiers MP3, WAV ou MIDI (cliquez ou glissez-déposez ici)",
    .customMp3ModeLabel = "Mode audio personnel",
    .originalPlaybackChip = "Audio d’origine",
    .musicBoxResynthChip = "Boîte à musique lunaire",
    .waveformAnalysisPrefix =
        [](std::string_view summary) {
            return concat({"Analyse harmonique · ", summary});
        },
    .musicReactiveFallbackLabel = "Synchroniser les reflets de l’eau avec la musique",
    .builtinTrack0Title = "Chant de l’eau au clair de lune",
    .builtinTrack1Title = "Nocturne des cerisiers dans la brise",
    .builtinTrack2Title = "Canon du lac étoilé (Veskaro · Harpe lunaire)",
    .builtinSynthSuffix =
        [](std::string_view title) {
            return concat({title, " (Synthèse intégrée)"});
        },
    .majorKeyNames = kFrenchKeys,
    .resynthArrangedSummary =
        [](std::string_view key, std::int64_t n) {
            return concat({"Boîte à musique en ", key, " · ", Count(AppLanguage::fr, n),
                           plural(AppLanguage::fr, n, " note", " notes")});
        },
    .resynthAnalyzing = "Analyse mélodique et arrangement boîte à musique…",
    .resynthFallbackOriginal = "Mélodie discrète — lecture de l’audio d’origine",
    .deleteTrackA11y =
        [](std::string_view title) {
            return concat({"Supprimer « ", title, " »"});
        },
};

constexpr MixerAndMusicStrings kSpanish{
    .livePreviewBadge = "Vista previa en vivo",
    .resetDefaultsButton = "Restablecer",
    .resetConfirmPrompt = "¿Restablecer el mezclador?",
    .resetConfirmExecute = "Restablecer",
    .visualGroupTitle = "Efectos visuales",
    .colorMoodLabel = "Ambiente de color",
    .intensityLabel = "Intensidad",
    .sizeLabel = "Tamaño",
    .densityLabel = "Densidad",
    .koiPondRowTitle = "Estanque koi",
    .pondSummaryBadge =
        [](std::int64_t fish, std::int64_t capacity, std::int64_t coins) {
            return concat({Count(AppLanguage::es, fish), "/", Count(AppLanguage::es, capacity),
                           plural(AppLanguage::es, capacity, " koi · ", " kois · "),
                           Count(AppLanguage::es, coins),
                           plural(AppLanguage::es, coins, " perla", " perlas")});
        },
    .feedButton = "Alimentar",
    .managePondButton = "Gestionar estanque",
    .soundGroupTitle = "Paisaje sonoro",
    .masterSoundLabel = "Sonido general",
    .masterInlineLabel = "General",
    .masterVolumeA11y = "Volumen general",
    .volumeInlineLabel = "Vol.",
    .clarityInlineLabel = "Timbre",
    .pitchInlineLabel = "Afinación",
    .testButton = "Probar",
    .musicGroupTitle = "Música de fondo",
    .musicPlayToggleTitle = "Reproducir música de fondo",
    .musicPlayToggleSubtitle = "Disfruta de las piezas integradas junto con tus propias pistas MP3 y MIDI",
    .prevTrackA11y = "Pista anterior",
    .playA11y = "Reproducir",
    .pauseA11y = "Pausa",
    .nextTrackA11y = "Pista siguiente",
    .repeatLoopAll = "Repetir todo",
    .repeatLoopOne = "Repetir pista",
    .repeatShuffle = "Aleatorio",
    .musicVolumeInlineLabel = "Vol. música",
    .musicVolumeA11y = "Volumen de la música de fondo",
    .playbackPositionA11y = "Posición de reproducción",
    .trackBadgeBuiltinWithDuration =
        [](std::string_view duration) {
            return concat({"Incluida · ", duration});
        },
    .trackBadgeExternal = "Audio propio",
    .trackBadgeBuiltin = "Incluida",
    .musicDropZonePrompt = "Añadir archivos MP3, WAV o MIDI (haz clic o arrástralos aquí)",
    .customMp3ModeLabel = "Modo de audio propio",
    .originalPlaybackChip = "Audio original",
    .musicBoxResynthChip = "Caja de música lunar",
    .waveformAnalysisPrefix =
        [](std::string_view summary) {
            return concat({"Análisis armónico · ", summary});
        },
    .musicReactiveFallbackLabel = "Sincronizar el brillo del agua con la música",
    .builtinTrack0Title = "Canción del agua bajo la luna",
    .builtinTrack1Title = "Nocturno de brisa y cerezos",
    .builtinTrack2Title = "Canon del lago estrellado (Veskaro · Arpa lunar)",
    .builtinSynthSuffix =
        [](std::string_view title) {
            return concat({title, " (Síntesis integrada)"});
        },
    .majorKeyNames = kSpanishKeys,
    .resynthArrangedSummary =
        [](std::string_view key, std::int64_t n) {
            return concat({"Caja de música en ", key, " · ", Count(AppLanguage::es, n),
                           plural(AppLanguage::es, n, " nota", " notas")});
        },
    .resynthAnalyzing = "Analizando la melodía para el arreglo de caja de música…",
    .resynthFallbackOriginal = "Melodía demasiado tenue: se reproduce el audio original",
    .deleteTrackA11y =
        [](std::string_view title) {
            return concat({"Eliminar «", title, "»"});
        },
};

constexpr MixerAndMusicStrings kBrazilianPortuguese{
    .livePreviewBadge = "Prévia ao vivo",
    .resetDefaultsButton = "Restaurar padrões",
    .resetConfirmPrompt = "Restaurar o mixer?",
    .resetConfirmExecute = "Confirmar",
    .visualGroupTitle = "Visual",
    .colorMoodLabel = "Paleta de cores",
    .intensityLabel = "Intensidade",
    .sizeLabel = "Tamanho",
    .densityLabel = "Densidade",
    .koiPondRowTitle = "Lago de carpas",
    .pondSummaryBadge =
        [](std::int64_t fish, std::int64_t capacity, std::int64_t coins) {
            return concat({Count(AppLanguage::ptBR, fish), "/", Count(AppLanguage::ptBR, capacity),
                           plural(AppLanguage::ptBR, capacity, " carpa · ", " carpas · "),
                           Count(AppLanguage::ptBR, coins),
                           plural(AppLanguage::ptBR, coins, " pérola", " pérolas")});
        },
    .feedButton = "Alimentar",
    .managePondButton = "Gerenciar lago",
    .soundGroupTitle = "Paisagem sonora",
    .masterSoundLabel = "Som geral",
    .masterInlineLabel = "Geral",
    .masterVolumeA11y = "Volume geral",
    .volumeInlineLabel = "Vol.",
    .clarityInlineLabel = "Timbre",
    .pitchInlineLabel = "Afinação",
    .testButton = "Testar",
    .musicGroupTitle = "Música de fundo",
    .musicPlayToggleTitle = "Tocar música de fundo",
    .musicPlayToggleSubtitle = "Ouça as músicas integradas junto às suas próprias faixas MP3 e MIDI",
    .prevTrackA11y = "Faixa anterior",
    .playA11y = "Reproduzir",
    .pauseA11y = "Pausar",
    .nextTrackA11y = "Próxima faixa",
    .repeatLoopAll = "Repetir todas",
    .repeatLoopOne = "Repetir faixa",
    .repeatShuffle = "Aleatório",
    .musicVolumeInlineLabel = "Vol. música",
    .musicVolumeA11y = "Volume da música de fundo",
    .playbackPositionA11y = "Posição da reprodução",
    .trackBadgeBuiltinWithDuration =
        [](std::string_view duration) {
            return concat({"Integrada · ", duration});
        },
    .trackBadgeExternal = "Áudio próprio",
    .trackBadgeBuiltin = "Integrada",
    .musicDropZonePrompt = "Adicionar arquivos MP3, WAV ou MIDI (clique ou arraste e solte aqui)",
    .customMp3ModeLabel = "Modo de áudio próprio",
    .originalPlaybackChip = "Áudio original",
    .musicBoxResynthChip = "Caixinha de música ao luar",
    .waveformAnalysisPrefix =
        [](std::string_view summary) {
            return concat({"Análise harmônica · ", summary});
        },
    .musicReactiveFallbackLabel = "Sincronizar o brilho da água com a música",
    .builtinTrack0Title = "Canção das águas ao luar",
    .builtinTrack1Title = "Noturno da brisa das cerejeiras",
    .builtinTrack2Title = "Cânone do lago estrelado (Veskaro · Harpa ao luar)",
    .builtinSynthSuffix =
        [](std::string_view title) {
            return concat({title, " (síntese integrada)"});
        },
    .majorKeyNames = kBrazilianPortugueseKeys,
    .resynthArrangedSummary =
        [](std::string_view key, std::int64_t n) {
            return concat({"Caixinha de música em ", key, " · ", Count(AppLanguage::ptBR, n),
                           plural(AppLanguage::ptBR, n, " nota", " notas")});
        },
    .resynthAnalyzing = "Analisando melodia para arranjo de caixinha de música…",
    .resynthFallbackOriginal = "Melodia sutil — reproduzindo o áudio original",
    .deleteTrackA11y =
        [](std::string_view title) {
            return concat({"Remover “", title, "”"});
        },
};

constexpr MixerAndMusicStrings kItalian{
    .livePreviewBadge = "Anteprima live",
    .resetDefaultsButton = "Ripristina predefiniti",
    .resetConfirmPrompt = "Ripristinare il mixer?",
    .resetConfirmExecute = "Conferma",
    .visualGroupTitle = "Effetti visivi",
    .colorMoodLabel = "Atmosfera cromatica",
    .intensityLabel = "Intensità",
    .sizeLabel = "Dimensione",
    .densityLabel = "Densità",
    .koiPondRowTitle = "Laghetto koi",
    .pondSummaryBadge =
        [](std::int64_t fish, std::int64_t capacity, std::int64_t coins) {
            return concat({Count(AppLanguage::it, fish), "/", Count(AppLanguage::it, capacity), " koi · ",
                           Count(AppLanguage::it, coins),
                           plural(AppLanguage::it, coins, " perla", " perle")});
        },
    .feedButton = "Nutri",
    .managePondButton = "Gestisci laghetto",
    .soundGroupTitle = "Paesaggio sonoro",
    .masterSoundLabel = "Audio master",
    .masterInlineLabel = "Master",
    .masterVolumeA11y = "Volume master",
    .volumeInlineLabel = "Vol.",
    .clarityInlineLabel = "Timbro",
    .pitchInlineLabel = "Intonazione",
    .testButton = "Prova",
    .musicGroupTitle = "Musica di sottofondo",
    .musicPlayToggleTitle = "Riproduci musica di sottofondo",
    .musicPlayToggleSubtitle = "Ascolta i brani integrati insieme ai tuoi file MP3 e MIDI personali",
    .prevTrackA11y = "Brano precedente",
    .playA11y = "Riproduci",
    .pauseA11y = "Pausa",
    .nextTrackA11y = "Brano successivo",
    .repeatLoopAll = "Ripeti tutto",
    .repeatLoopOne = "Ripeti brano",
    .repeatShuffle = "Casuale",
    .musicVolumeInlineLabel = "Vol. musica",
    .musicVolumeA11y = "Volume della musica di sottofondo",
    .playbackPositionA11y = "Posizione di riproduzione",
    .trackBadgeBuiltinWithDuration =
        [](std::string_view duration) {
            return concat({"Integrato · ", duration});
        },
    .trackBadgeExternal = "Audio personale",
    .trackBadgeBuiltin = "Integrato",
    .musicDropZonePrompt = "Aggiungi file MP3, WAV o MIDI (fai clic o trascinali qui)",
    .customMp3ModeLabel = "Modalità audio personale",
    .originalPlaybackChip = "Audio originale",
    .musicBoxResynthChip = "Carillon al chiaro di luna",
    .waveformAnalysisPrefix =
        [](std::string_view summary) {
            return concat({"Analisi armonica · ", summary});
        },
    .musicReactiveFallbackLabel = "Sincronizza i riflessi dell’acqua con la musica",
    .builtinTrack0Title = "Canto dell’acqua al chiaro di luna",
    .builtinTrack1Title = "Notturno di sakura nella brezza",
    .builtinTrack2Title = "Canone del lago stellato (Veskaro · Arpa lunare)",
    .builtinSynthSuffix =
        [](std::string_view title) {
            return concat({title, " (Sintesi integrata)"});
        },
    .majorKeyNames = kItalianKeys,
    .resynthArrangedSummary =
        [](std::string_view key, std::int64_t n) {
            return concat({"Carillon in ", key, " · ", Count(AppLanguage::it, n),
                           plural(AppLanguage::it, n, " nota", " note")});
        },
    .resynthAnalyzing = "Analisi della melodia e arrangiamento per carillon…",
    .resynthFallbackOriginal = "Melodia delicata: riproduzione del brano originale",
    .deleteTrackA11y =
        [](std::string_view title) {
            return concat({"Rimuovi «", title, "»"});
        },
};

} // namespace

MixerAndMusicStrings makeMixerAndMusicStrings(AppLanguage language) {
    return tableForLanguage(language, kEnglish, kKorean, kJapanese, kSimplifiedChinese, kTraditionalChinese,
                            kGerman, kFrench, kSpanish, kBrazilianPortuguese, kItalian);
}

void visitTexts(const MixerAndMusicStrings& s, const LocaleTextVisitor& visit) {
    visit("livePreviewBadge", s.livePreviewBadge);
    visit("resetDefaultsButton", s.resetDefaultsButton);
    visit("resetConfirmPrompt", s.resetConfirmPrompt);
    visit("resetConfirmExecute", s.resetConfirmExecute);
    visit("visualGroupTitle", s.visualGroupTitle);
    visit("colorMoodLabel", s.colorMoodLabel);
    visit("intensityLabel", s.intensityLabel);
    visit("sizeLabel", s.sizeLabel);
    visit("densityLabel", s.densityLabel);
    visit("koiPondRowTitle", s.koiPondRowTitle);
    visit("feedButton", s.feedButton);
    visit("managePondButton", s.managePondButton);
    visit("soundGroupTitle", s.soundGroupTitle);
    visit("masterSoundLabel", s.masterSoundLabel);
    visit("masterInlineLabel", s.masterInlineLabel);
    visit("masterVolumeA11y", s.masterVolumeA11y);
    visit("volumeInlineLabel", s.volumeInlineLabel);
    visit("clarityInlineLabel", s.clarityInlineLabel);
    visit("pitchInlineLabel", s.pitchInlineLabel);
    visit("testButton", s.testButton);
    visit("musicGroupTitle", s.musicGroupTitle);
    visit("musicPlayToggleTitle", s.musicPlayToggleTitle);
    visit("musicPlayToggleSubtitle", s.musicPlayToggleSubtitle);
    visit("prevTrackA11y", s.prevTrackA11y);
    visit("playA11y", s.playA11y);
    visit("pauseA11y", s.pauseA11y);
    visit("nextTrackA11y", s.nextTrackA11y);
    visit("repeatLoopAll", s.repeatLoopAll);
    visit("repeatLoopOne", s.repeatLoopOne);
    visit("repeatShuffle", s.repeatShuffle);
    visit("musicVolumeInlineLabel", s.musicVolumeInlineLabel);
    visit("musicVolumeA11y", s.musicVolumeA11y);
    visit("playbackPositionA11y", s.playbackPositionA11y);
    visit("trackBadgeExternal", s.trackBadgeExternal);
    visit("trackBadgeBuiltin", s.trackBadgeBuiltin);
    visit("musicDropZonePrompt", s.musicDropZonePrompt);
    visit("customMp3ModeLabel", s.customMp3ModeLabel);
    visit("originalPlaybackChip", s.originalPlaybackChip);
    visit("musicBoxResynthChip", s.musicBoxResynthChip);
    visit("musicReactiveFallbackLabel", s.musicReactiveFallbackLabel);
    visit("builtinTrack0Title", s.builtinTrack0Title);
    visit("builtinTrack1Title", s.builtinTrack1Title);
    visit("builtinTrack2Title", s.builtinTrack2Title);
    visit("resynthAnalyzing", s.resynthAnalyzing);
    visit("resynthFallbackOriginal", s.resynthFallbackOriginal);
}

void visitLists(const MixerAndMusicStrings& s, const LocaleListVisitor& visit) {
    visit("majorKeyNames", s.majorKeyNames);
}

} // namespace app_locale
