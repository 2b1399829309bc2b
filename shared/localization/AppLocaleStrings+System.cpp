#include "shared/localization/AppLocaleStrings+System.h"

#include "shared/localization/LocaleFormat.h"

namespace app_locale {
namespace {

using S = std::string_view;
using std::int32_t;
using std::int64_t;

constexpr SystemAndErrorStrings kEnglish{
    .updateVersionMAS =
        [](S v) {
            return concat({"Version v", v});
        },
    .updateUpToDate =
        [](S v) {
            return concat({"Up to date (v", v, ")"});
        },
    .updateCheckingCatalog = "Checking for updates…",
    .updateCheckingShort = "Checking for updates…",
    .updateVerifiedUpToDate =
        [](S v) {
            return concat({"Up to date (v", v, ")"});
        },
    .updateCurrentVersion =
        [](S v) {
            return concat({"Current version (v", v, ")"});
        },
    .updateAvailableFound =
        [](S v) {
            return concat({"Update available: v", v});
        },
    .updateDownloadButton = "Download…",
    .updateDownloadHost =
        [](S host) {
            return concat({"The download page is on ", host, "."});
        },
    .updateCheckFailed = "Could not check for updates. Check your internet connection and try again.",
    .orvantaNoUpdaterTitle = "Unable to Check for Updates",
    .orvantaNoUpdaterMAS = "Updates are managed through your software store.",
    .orvantaNoUpdaterDev =
        "This is a local development build or the update feed (ReleaseChannelURL) is not configured yet.",
    .orvantaOkButton = "OK",
    .orvantaRelaunchDeferred = "The update will finish installing once active tasks complete.",
    .orvantaMoveTitle =
        [](S name) {
            return concat({"Move ", name, " to its installed location?"});
        },
    .orvantaMoveMessage =
        "Running from its installed location ensures automatic updates and Open at Login work reliably.",
    .orvantaMoveNowButton = "Move Now",
    .orvantaMoveLaterButton = "Not Now",
    .orvantaDoNotAskAgain = "Do not ask again",
    .orvantaMoveFailedTitle = "Could Not Move Application",
    .orvantaMoveFailedMessage =
        [](S name) {
            return concat({"Please move the ", name,
                           " folder to its installed location yourself in your file manager."});
        },
    .errImportUnsupportedImage = "Could not import image: unsupported, corrupted, or larger than 8192 px.",
    .errDroppedImageUnreadable = "Could not read the dropped image.",
    .errImportGeneric =
        [](S detail) {
            return concat({"Could not import file: ", detail});
        },
    .errImportPartialFailed =
        [](int64_t count, S detail) {
            return concat({"Could not import ", Count(AppLanguage::en, count),
                           plural(AppLanguage::en, count, " file", " files"), ": ", detail});
        },
    .errMASDropRestricted = "Only photos (.jpg, .png, .heic) or audio (.mp3, .m4a, .mid) can be imported.",
    .errCannotInstallThemePackTitle = "Unable to Install Theme Pack",
    .errCannotAddThemeFolderTitle = "Unable to Add Theme Folder",
    .errMissingThemeJsonInFolder = "No theme.json file was found in the selected folder.",
    .errThemePacksRefused =
        [](int64_t count) {
            return concat({Count(AppLanguage::en, count),
                           plural(AppLanguage::en, count, " theme pack was", " theme packs were"),
                           " not installed:"});
        },
    .errThemePacksRefusedMore =
        [](int64_t count) {
            return concat({"…and ", Count(AppLanguage::en, count), " more (Show Details lists every file)."});
        },
    .errAppSupportUnavailable = "The application data folder is unavailable.",
    .errInvalidFileName = "Invalid file name.",
    .errSourceUnreadable =
        [](S detail) {
            return concat({"The source file could not be read or does not exist (", detail, ")."});
        },
    .errDirectoryCreationFailed =
        [](S detail) {
            return concat({"Could not prepare storage folder (", detail, ")."});
        },
    .errMusicLoopAborted = "Playback stopped because the track terminated unexpectedly.",
    .errSoundFontLoadFailed =
        [](int32_t code) {
            return concat({"Failed to load SoundFont (code ", Decimal(code), ")"});
        },
    .errMusicFileUnreadable =
        [](S title) {
            return concat({"Audio file not found or permission denied: ", title});
        },
    .errUnsupportedAudioFormat = "Unsupported audio channel or sample rate format.",
    .errEmptyAudioFile = "Cannot play an empty audio file.",
    .errAudioPlaybackFailed =
        [](S detail) {
            return concat({"Audio playback failed: ", detail});
        },
    .errEmptyMidiFile = "Cannot play an empty MIDI file.",
    .errMidiPlaybackFailed =
        [](S detail) {
            return concat({"MIDI playback failed: ", detail});
        },
    .errMidiResumeFailed =
        [](S detail) {
            return concat({"Failed to resume MIDI playback: ", detail});
        },
};

constexpr SystemAndErrorStrings kKorean{
    .updateVersionMAS =
        [](S v) {
            return concat({"버전 v", v});
        },
    .updateUpToDate =
        [](S v) {
            return concat({"최신 버전 (v", v, ")"});
        },
    .updateCheckingCatalog = "최신 카탈로그 및 업데이트 확인 중…",
    .updateCheckingShort = "업데이트 확인 중…",
    .updateVerifiedUpToDate =
        [](S v) {
            return concat({"최신 상태 확인 완료 (v", v, ")"});
        },
    .updateCurrentVersion =
        [](S v) {
            return concat({"현재 버전 (v", v, ")"});
        },
    .updateAvailableFound =
        [](S v) {
            return concat({"새 업데이트 발견: v", v});
        },
    .updateDownloadButton = "다운로드…",
    .updateDownloadHost =
        [](S host) {
            return concat({host, "에서 다운로드 페이지가 열립니다."});
        },
    .updateCheckFailed = "업데이트를 확인할 수 없습니다. 인터넷 연결을 확인한 후 다시 시도하세요.",
    .orvantaNoUpdaterTitle = "업데이트를 확인할 수 없습니다",
    .orvantaNoUpdaterMAS = "소프트웨어 스토어에서 업데이트를 확인할 수 있습니다.",
    .orvantaNoUpdaterDev = "개발 빌드이거나 업데이트 피드(ReleaseChannelURL)가 아직 설정되지 않았습니다.",
    .orvantaOkButton = "확인",
    .orvantaRelaunchDeferred = "진행 중인 작업이 완료된 후 업데이트가 적용됩니다.",
    .orvantaMoveTitle =
        [](S name) {
            return concat({name, "을(를) 설치 위치로 이동할까요?"});
        },
    .orvantaMoveMessage = "설치 위치에서 실행해야 자동 업데이트와 ‘로그인 시 열기’가 정상 동작합니다.",
    .orvantaMoveNowButton = "지금 이동",
    .orvantaMoveLaterButton = "나중에",
    .orvantaDoNotAskAgain = "다시 묻지 않기",
    .orvantaMoveFailedTitle = "설치 위치로 이동하지 못했습니다",
    .orvantaMoveFailedMessage =
        [](S name) {
            return concat({"파일 관리자에서 ", name, " 폴더를 직접 설치 위치로 옮겨 주세요."});
        },
    .errImportUnsupportedImage =
        "파일을 가져올 수 없습니다: 지원하지 않거나 손상되었거나 규격(최대 8192px)을 초과한 이미지입니다.",
    .errDroppedImageUnreadable = "드롭한 이미지를 읽을 수 없습니다.",
    .errImportGeneric =
        [](S detail) {
            return concat({"파일을 가져올 수 없습니다: ", detail});
        },
    .errImportPartialFailed =
        [](int64_t count, S detail) {
            return concat({"파일 ", Count(AppLanguage::ko, count), "개를 가져오지 못했습니다: ", detail});
        },
    .errMASDropRestricted = "사진(.jpg, .png, .heic) 또는 음원(.mp3, .m4a, .mid) 파일만 가져올 수 있습니다.",
    .errCannotInstallThemePackTitle = "테마 팩을 설치할 수 없습니다",
    .errCannotAddThemeFolderTitle = "테마 폴더를 추가할 수 없습니다",
    .errMissingThemeJsonInFolder = "선택한 폴더에서 theme.json 파일을 찾을 수 없습니다.",
    .errThemePacksRefused =
        [](int64_t count) {
            return concat({"테마 팩 ", Count(AppLanguage::ko, count), "개를 설치하지 못했습니다:"});
        },
    .errThemePacksRefusedMore =
        [](int64_t count) {
            return concat(
                {"…외 ", Count(AppLanguage::ko, count), "개 (자세히 보기에서 모든 파일을 확인하세요)."});
        },
    .errAppSupportUnavailable = "앱 데이터 폴더 경로를 확인할 수 없습니다.",
    .errInvalidFileName = "잘못된 파일 이름입니다.",
    .errSourceUnreadable =
        [](S detail) {
            return concat({"원본 파일을 읽을 수 없거나 존재하지 않습니다 (", detail, ")."});
        },
    .errDirectoryCreationFailed =
        [](S detail) {
            return concat({"보관 폴더를 준비할 수 없습니다 (", detail, ")."});
        },
    .errMusicLoopAborted = "트랙이 예기치 않게 종료되어 재생이 중지되었습니다.",
    .errSoundFontLoadFailed =
        [](int32_t code) {
            return concat({"사운드폰트 로드 실패 (코드 ", Decimal(code), ")"});
        },
    .errMusicFileUnreadable =
        [](S title) {
            return concat({"음악 파일을 찾을 수 없거나 접근 권한이 없습니다: ", title});
        },
    .errUnsupportedAudioFormat = "지원하지 않는 오디오 채널 또는 샘플레이트 형식입니다.",
    .errEmptyAudioFile = "빈 오디오 파일은 재생할 수 없습니다.",
    .errAudioPlaybackFailed =
        [](S detail) {
            return concat({"오디오 파일 재생 실패: ", detail});
        },
    .errEmptyMidiFile = "빈 MIDI 파일은 재생할 수 없습니다.",
    .errMidiPlaybackFailed =
        [](S detail) {
            return concat({"MIDI 파일 재생 실패: ", detail});
        },
    .errMidiResumeFailed =
        [](S detail) {
            return concat({"MIDI 파일 재생 재개 실패: ", detail});
        },
};

constexpr SystemAndErrorStrings kJapanese{
    .updateVersionMAS =
        [](S v) {
            return concat({"バージョン v", v});
        },
    .updateUpToDate =
        [](S v) {
            return concat({"最新バージョン (v", v, ")"});
        },
    .updateCheckingCatalog = "最新のカタログとアップデートを確認中…",
    .updateCheckingShort = "アップデートを確認中…",
    .updateVerifiedUpToDate =
        [](S v) {
            return concat({"最新の状態です (v", v, ")"});
        },
    .updateCurrentVersion =
        [](S v) {
            return concat({"現在のバージョン (v", v, ")"});
        },
    .updateAvailableFound =
        [](S v) {
            return concat({"新しいアップデートがあります：v", v});
        },
    .updateDownloadButton = "ダウンロード…",
    .updateDownloadHost =
        [](S host) {
            return concat({"ダウンロードページは ", host, " で開きます。"});
        },
    .updateCheckFailed =
        "アップデートを確認できませんでした。インターネット接続を確認して、もう一度お試しください。",
    .orvantaNoUpdaterTitle = "アップデートを確認できません",
    .orvantaNoUpdaterMAS = "アップデートはソフトウェアストアから管理されます。",
    .orvantaNoUpdaterDev =
        "ローカルの開発用ビルドであるか、アップデートフィード（ReleaseChannelURL）が未設定です。",
    .orvantaOkButton = "OK",
    .orvantaRelaunchDeferred = "実行中の作業が完了すると、アップデートのインストールが完了します。",
    .orvantaMoveTitle =
        [](S name) {
            return concat({name, " をインストール先に移動しますか？"});
        },
    .orvantaMoveMessage =
        "インストール先から起動することで、自動アップデートと「ログイン時に開く」が正常に動作します。",
    .orvantaMoveNowButton = "今すぐ移動",
    .orvantaMoveLaterButton = "今はしない",
    .orvantaDoNotAskAgain = "今後は確認しない",
    .orvantaMoveFailedTitle = "アプリケーションを移動できませんでした",
    .orvantaMoveFailedMessage =
        [](S name) {
            return concat(
                {"ファイルマネージャで ", name, " フォルダをインストール先へ手動で移動してください。"});
        },
    .errImportUnsupportedImage =
        "画像を読み込めませんでした：未対応の形式、破損、または最大サイズ (8192px) を超えています。",
    .errDroppedImageUnreadable = "ドロップした画像を読み込めませんでした。",
    .errImportGeneric =
        [](S detail) {
            return concat({"ファイルを読み込めませんでした：", detail});
        },
    .errImportPartialFailed =
        [](int64_t count, S detail) {
            return concat({Count(AppLanguage::ja, count), " 件のファイルを読み込めませんでした：", detail});
        },
    .errMASDropRestricted =
        "写真 (.jpg, .png, .heic) または音源 (.mp3, .m4a, .mid) ファイルのみ読み込めます。",
    .errCannotInstallThemePackTitle = "テーマパックをインストールできません",
    .errCannotAddThemeFolderTitle = "テーマフォルダを追加できません",
    .errMissingThemeJsonInFolder = "選択されたフォルダ内に theme.json が見つかりません。",
    .errThemePacksRefused =
        [](int64_t count) {
            return concat(
                {Count(AppLanguage::ja, count), " 個のテーマパックをインストールできませんでした："});
        },
    .errThemePacksRefusedMore =
        [](int64_t count) {
            return concat(
                {"…ほか ", Count(AppLanguage::ja, count), " 件（すべてのファイルは詳細に表示されます）。"});
        },
    .errAppSupportUnavailable = "アプリケーションデータフォルダを利用できません。",
    .errInvalidFileName = "ファイル名が無効です。",
    .errSourceUnreadable =
        [](S detail) {
            return concat({"元のファイルを読み込めないか、存在しません (", detail, ")。"});
        },
    .errDirectoryCreationFailed =
        [](S detail) {
            return concat({"保存用フォルダを準備できませんでした (", detail, ")。"});
        },
    .errMusicLoopAborted = "トラックが予期せず終了したため、再生を停止しました。",
    .errSoundFontLoadFailed =
        [](int32_t code) {
            return concat({"サウンドフォントの読み込みに失敗しました（コード ", Decimal(code), "）"});
        },
    .errMusicFileUnreadable =
        [](S title) {
            return concat({"音源ファイルが見つからないか、アクセス権限がありません：", title});
        },
    .errUnsupportedAudioFormat = "未対応のオーディオチャンネルまたはサンプルレート形式です。",
    .errEmptyAudioFile = "空のオーディオファイルは再生できません。",
    .errAudioPlaybackFailed =
        [](S detail) {
            return concat({"オーディオの再生に失敗しました：", detail});
        },
    .errEmptyMidiFile = "空の MIDI ファイルは再生できません。",
    .errMidiPlaybackFailed =
        [](S detail) {
            return concat({"MIDI の再生に失敗しました：", detail});
        },
    .errMidiResumeFailed =
        [](S detail) {
            return concat({"MIDI 再生の再開に失敗しました：", detail});
        },
};

constexpr SystemAndErrorStrings kSimplifiedChinese{
    .updateVersionMAS =
        [](S v) {
            return concat({"版本 v", v});
        },
    .updateUpToDate =
        [](S v) {
            return concat({"已是最新版本（v", v, "）"});
        },
    .updateCheckingCatalog = "正在检查最新主题目录与软件更新…",
    .updateCheckingShort = "正在检查更新…",
    .updateVerifiedUpToDate =
        [](S v) {
            return concat({"已确认为最新版本（v", v, "）"});
        },
    .updateCurrentVersion =
        [](S v) {
            return concat({"当前版本（v", v, "）"});
        },
    .updateAvailableFound =
        [](S v) {
            return concat({"发现新版本：v", v});
        },
    .updateDownloadButton = "下载…",
    .updateDownloadHost =
        [](S host) {
            return concat({"下载页面位于 ", host, "。"});
        },
    .updateCheckFailed = "无法检查更新。请检查网络连接后重试。",
    .orvantaNoUpdaterTitle = "无法检查更新",
    .orvantaNoUpdaterMAS = "请前往软件商店检查并安装更新。",
    .orvantaNoUpdaterDev = "当前为本地开发构建，或尚未配置更新源（ReleaseChannelURL）。",
    .orvantaOkButton = "确定",
    .orvantaRelaunchDeferred = "当前任务完成后将完成更新安装。",
    .orvantaMoveTitle =
        [](S name) {
            return concat({"要将 ", name, " 移到安装位置吗？"});
        },
    .orvantaMoveMessage = "从安装位置运行可确保自动更新与“登录时启动”功能稳定生效。",
    .orvantaMoveNowButton = "立即移动",
    .orvantaMoveLaterButton = "以后再说",
    .orvantaDoNotAskAgain = "不再询问",
    .orvantaMoveFailedTitle = "无法移动应用程序",
    .orvantaMoveFailedMessage =
        [](S name) {
            return concat({"请在文件管理器中手动将 ", name, " 文件夹移到安装位置。"});
        },
    .errImportUnsupportedImage = "无法导入图像：格式不受支持、文件已损坏或尺寸超出上限（8192 px）。",
    .errDroppedImageUnreadable = "无法读取拖入的图像。",
    .errImportGeneric =
        [](S detail) {
            return concat({"无法导入文件：", detail});
        },
    .errImportPartialFailed =
        [](int64_t count, S detail) {
            return concat({"有 ", Count(AppLanguage::zhHans, count), " 个文件无法导入：", detail});
        },
    .errMASDropRestricted = "仅支持导入照片（.jpg、.png、.heic）或音频（.mp3、.m4a、.mid）文件。",
    .errCannotInstallThemePackTitle = "无法安装主题包",
    .errCannotAddThemeFolderTitle = "无法添加主题文件夹",
    .errMissingThemeJsonInFolder = "在所选文件夹中未找到 theme.json 文件。",
    .errThemePacksRefused =
        [](int64_t count) {
            return concat({"有 ", Count(AppLanguage::zhHans, count), " 个主题包未能安装："});
        },
    .errThemePacksRefusedMore =
        [](int64_t count) {
            return concat({"……另有 ", Count(AppLanguage::zhHans, count), " 个（详细信息中列出全部文件）。"});
        },
    .errAppSupportUnavailable = "无法访问应用数据文件夹。",
    .errInvalidFileName = "文件名无效。",
    .errSourceUnreadable =
        [](S detail) {
            return concat({"无法读取源文件或文件不存在（", detail, "）。"});
        },
    .errDirectoryCreationFailed =
        [](S detail) {
            return concat({"无法创建存储目录（", detail, "）。"});
        },
    .errMusicLoopAborted = "曲目意外终止，播放已停止。",
    .errSoundFontLoadFailed =
        [](int32_t code) {
            return concat({"加载音色库失败（错误代码 ", Decimal(code), "）"});
        },
    .errMusicFileUnreadable =
        [](S title) {
            return concat({"找不到音频文件或无访问权限：", title});
        },
    .errUnsupportedAudioFormat = "不支持的音频声道或采样率格式。",
    .errEmptyAudioFile = "无法播放空的音频文件。",
    .errAudioPlaybackFailed =
        [](S detail) {
            return concat({"音频播放失败：", detail});
        },
    .errEmptyMidiFile = "无法播放空的 MIDI 文件。",
    .errMidiPlaybackFailed =
        [](S detail) {
            return concat({"MIDI 播放失败：", detail});
        },
    .errMidiResumeFailed =
        [](S detail) {
            return concat({"恢复 MIDI 播放失败：", detail});
        },
};

constexpr SystemAndErrorStrings kTraditionalChinese{
    .updateVersionMAS =
        [](S v) {
            return concat({"版本 v", v});
        },
    .updateUpToDate =
        [](S v) {
            return concat({"已是最新版本（v", v, "）"});
        },
    .updateCheckingCatalog = "正在檢查最新目錄與更新…",
    .updateCheckingShort = "正在檢查更新…",
    .updateVerifiedUpToDate =
        [](S v) {
            return concat({"已是最新狀態（v", v, "）"});
        },
    .updateCurrentVersion =
        [](S v) {
            return concat({"目前版本（v", v, "）"});
        },
    .updateAvailableFound =
        [](S v) {
            return concat({"發現可用更新：v", v});
        },
    .updateDownloadButton = "下載…",
    .updateDownloadHost =
        [](S host) {
            return concat({"下載頁面位於 ", host, "。"});
        },
    .updateCheckFailed = "無法檢查更新。請檢查網路連線後再試一次。",
    .orvantaNoUpdaterTitle = "無法檢查更新",
    .orvantaNoUpdaterMAS = "請透過軟體商店管理與安裝更新。",
    .orvantaNoUpdaterDev = "此為本機開發建置版本，或尚未設定更新來源（ReleaseChannelURL）。",
    .orvantaOkButton = "確定",
    .orvantaRelaunchDeferred = "目前的工作完成後，將完成更新的安裝。",
    .orvantaMoveTitle =
        [](S name) {
            return concat({"要將「", name, "」移至安裝位置嗎？"});
        },
    .orvantaMoveMessage = "從安裝位置執行可確保自動更新與「登入時開啟」功能正常運作。",
    .orvantaMoveNowButton = "立即移動",
    .orvantaMoveLaterButton = "以後再說",
    .orvantaDoNotAskAgain = "不再詢問",
    .orvantaMoveFailedTitle = "無法移動應用程式",
    .orvantaMoveFailedMessage =
        [](S name) {
            return concat({"請在檔案管理員中手動將 ", name, " 資料夾移至安裝位置。"});
        },
    .errImportUnsupportedImage = "無法匯入影像：檔案格式不支援、已損毀，或尺寸超過 8192 像素上限。",
    .errDroppedImageUnreadable = "無法讀取拖放的影像。",
    .errImportGeneric =
        [](S detail) {
            return concat({"無法匯入檔案：", detail});
        },
    .errImportPartialFailed =
        [](int64_t count, S detail) {
            return concat({"有 ", Count(AppLanguage::zhHant, count), " 個檔案無法匯入：", detail});
        },
    .errMASDropRestricted = "僅可匯入照片（.jpg、.png、.heic）或音訊檔（.mp3、.m4a、.mid）。",
    .errCannotInstallThemePackTitle = "無法安裝主題包",
    .errCannotAddThemeFolderTitle = "無法新增主題資料夾",
    .errMissingThemeJsonInFolder = "在所選資料夾中找不到 theme.json 檔案。",
    .errThemePacksRefused =
        [](int64_t count) {
            return concat({"有 ", Count(AppLanguage::zhHant, count), " 個主題包未能安裝："});
        },
    .errThemePacksRefusedMore =
        [](int64_t count) {
            return concat({"……另有 ", Count(AppLanguage::zhHant, count), " 個（詳細資訊中列出全部檔案）。"});
        },
    .errAppSupportUnavailable = "無法取得應用程式資料的資料夾路徑。",
    .errInvalidFileName = "檔案名稱無效。",
    .errSourceUnreadable =
        [](S detail) {
            return concat({"無法讀取來源檔案，或檔案不存在（", detail, "）。"});
        },
    .errDirectoryCreationFailed =
        [](S detail) {
            return concat({"無法建立儲存資料夾（", detail, "）。"});
        },
    .errMusicLoopAborted = "曲目意外終止，已停止播放。",
    .errSoundFontLoadFailed =
        [](int32_t code) {
            return concat({"載入音色庫失敗（代碼 ", Decimal(code), "）"});
        },
    .errMusicFileUnreadable =
        [](S title) {
            return concat({"找不到音訊檔案或沒有存取權限：", title});
        },
    .errUnsupportedAudioFormat = "不支援的音訊聲道或取樣率格式。",
    .errEmptyAudioFile = "無法播放空白的音訊檔案。",
    .errAudioPlaybackFailed =
        [](S detail) {
            return concat({"音訊檔案播放失敗：", detail});
        },
    .errEmptyMidiFile = "無法播放空白的 MIDI 檔案。",
    .errMidiPlaybackFailed =
        [](S detail) {
            return concat({"MIDI 檔案播放失敗：", detail});
        },
    .errMidiResumeFailed =
        [](S detail) {
            return concat({"無法繼續播放 MIDI 檔案：", detail});
        },
};

constexpr SystemAndErrorStrings kGerman{
    .updateVersionMAS =
        [](S v) {
            return concat({"Version v", v});
        },
    .updateUpToDate =
        [](S v) {
            return concat({"Aktuell (v", v, ")"});
        },
    .updateCheckingCatalog = "Katalog und Updates werden geprüft…",
    .updateCheckingShort = "Suche nach Updates…",
    .updateVerifiedUpToDate =
        [](S v) {
            return concat({"Auf dem neuesten Stand (v", v, ")"});
        },
    .updateCurrentVersion =
        [](S v) {
            return concat({"Aktuelle Version (v", v, ")"});
        },
    .updateAvailableFound =
        [](S v) {
            return concat({"Update verfügbar: v", v});
        },
    .updateDownloadButton = "Herunterladen…",
    .updateDownloadHost =
        [](S host) {
            return concat({"Die Downloadseite liegt auf ", host, "."});
        },
    .updateCheckFailed = "Es konnte nicht nach Updates gesucht werden. Prüfen Sie Ihre Internetverbindung "
                         "und versuchen Sie es erneut.",
    .orvantaNoUpdaterTitle = "Suche nach Updates nicht möglich",
    .orvantaNoUpdaterMAS = "Updates werden über den Software-Store bereitgestellt.",
    .orvantaNoUpdaterDev = "Dies ist ein lokaler Entwicklungs-Build, oder der Update-Feed "
                           "(ReleaseChannelURL) ist noch nicht konfiguriert.",
    .orvantaOkButton = "OK",
    .orvantaRelaunchDeferred =
        "Das Update wird fertig installiert, sobald laufende Vorgänge abgeschlossen sind.",
    .orvantaMoveTitle =
        [](S name) {
            return concat({name, " an den Installationsort verschieben?"});
        },
    .orvantaMoveMessage = "Vom Installationsort aus funktionieren automatische Updates und der Start bei der "
                          "Anmeldung zuverlässig.",
    .orvantaMoveNowButton = "Jetzt verschieben",
    .orvantaMoveLaterButton = "Nicht jetzt",
    .orvantaDoNotAskAgain = "Nicht mehr fragen",
    .orvantaMoveFailedTitle = "Programm konnte nicht verschoben werden",
    .orvantaMoveFailedMessage =
        [](S name) {
            return concat(
                {"Bitte den Ordner ", name, " im Dateimanager selbst an den Installationsort verschieben."});
        },
    .errImportUnsupportedImage =
        "Bildimport fehlgeschlagen: Format nicht unterstützt, Datei beschädigt oder größer als 8192 px.",
    .errDroppedImageUnreadable = "Das abgelegte Bild konnte nicht gelesen werden.",
    .errImportGeneric =
        [](S detail) {
            return concat({"Dateiimport fehlgeschlagen: ", detail});
        },
    .errImportPartialFailed =
        [](int64_t count, S detail) {
            return concat({Count(AppLanguage::de, count),
                           plural(AppLanguage::de, count, " Datei konnte", " Dateien konnten"),
                           " nicht importiert werden: ", detail});
        },
    .errMASDropRestricted =
        "Es können nur Fotos (.jpg, .png, .heic) oder Audiodateien (.mp3, .m4a, .mid) importiert werden.",
    .errCannotInstallThemePackTitle = "Themenpaket kann nicht installiert werden",
    .errCannotAddThemeFolderTitle = "Themenordner kann nicht hinzugefügt werden",
    .errMissingThemeJsonInFolder = "Im ausgewählten Ordner wurde keine Datei „theme.json“ gefunden.",
    .errThemePacksRefused =
        [](int64_t count) {
            return concat({Count(AppLanguage::de, count),
                           plural(AppLanguage::de, count, " Themenpaket wurde", " Themenpakete wurden"),
                           " nicht installiert:"});
        },
    .errThemePacksRefusedMore =
        [](int64_t count) {
            return concat(
                {"…und ", Count(AppLanguage::de, count), " weitere (die Details nennen jede Datei)."});
        },
    .errAppSupportUnavailable = "Der Ordner für Programmdaten ist nicht verfügbar.",
    .errInvalidFileName = "Ungültiger Dateiname.",
    .errSourceUnreadable =
        [](S detail) {
            return concat({"Quelldatei konnte nicht gelesen werden oder existiert nicht (", detail, ")."});
        },
    .errDirectoryCreationFailed =
        [](S detail) {
            return concat({"Speicherordner konnte nicht erstellt werden (", detail, ")."});
        },
    .errMusicLoopAborted = "Die Wiedergabe wurde beendet, weil der Titel unerwartet abgebrochen ist.",
    .errSoundFontLoadFailed =
        [](int32_t code) {
            return concat({"SoundFont konnte nicht geladen werden (Code ", Decimal(code), ")"});
        },
    .errMusicFileUnreadable =
        [](S title) {
            return concat({"Audiodatei nicht gefunden oder Zugriff verweigert: ", title});
        },
    .errUnsupportedAudioFormat = "Nicht unterstütztes Audiokanal- oder Abtastratenformat.",
    .errEmptyAudioFile = "Eine leere Audiodatei kann nicht abgespielt werden.",
    .errAudioPlaybackFailed =
        [](S detail) {
            return concat({"Audiowiedergabe fehlgeschlagen: ", detail});
        },
    .errEmptyMidiFile = "Eine leere MIDI-Datei kann nicht abgespielt werden.",
    .errMidiPlaybackFailed =
        [](S detail) {
            return concat({"MIDI-Wiedergabe fehlgeschlagen: ", detail});
        },
    .errMidiResumeFailed =
        [](S detail) {
            return concat({"Fortsetzen der MIDI-Wiedergabe fehlgeschlagen: ", detail});
        },
};

constexpr SystemAndErrorStrings kFrench{
    .updateVersionMAS =
        [](S v) {
            return concat({"Version v", v});
        },
    .updateUpToDate =
        [](S v) {
            return concat({"À jour (v", v, ")"});
        },
    .updateCheckingCatalog = "Recherche de mises à jour et du catalogue…",
    .updateCheckingShort = "Recherche de mises à jour…",
    .updateVerifiedUpToDate =
        [](S v) {
            return concat({"À jour (v", v, ")"});
        },
    .updateCurrentVersion =
        [](S v) {
            return concat({"Version actuelle (v", v, ")"});
        },
    .updateAvailableFound =
        [](S v) {
            return concat({"Mise à jour disponible : v", v});
        },
    .updateDownloadButton = "Télécharger…",
    .updateDownloadHost =
        [](S host) {
            return concat({"La page de téléchargement se trouve sur ", host, "."});
        },
    .updateCheckFailed =
        "Impossible de rechercher les mises à jour. Vérifiez votre connexion Internet et réessayez.",
    .orvantaNoUpdaterTitle = "Impossible de rechercher des mises à jour",
    .orvantaNoUpdaterMAS = "Les mises à jour sont gérées via la logithèque.",
    .orvantaNoUpdaterDev =
        "Il s’agit d’une version de développement ou le flux de mise à jour (ReleaseChannelURL) "
        "n’est pas configuré.",
    .orvantaOkButton = "OK",
    .orvantaRelaunchDeferred =
        "L’installation de la mise à jour se terminera une fois les tâches en cours achevées.",
    .orvantaMoveTitle =
        [](S name) {
            return concat({"Déplacer ", name, " vers son emplacement d’installation ?"});
        },
    .orvantaMoveMessage = "Lancer l’app depuis son emplacement d’installation garantit le bon fonctionnement "
                          "des mises à jour automatiques et du lancement à l’ouverture de session.",
    .orvantaMoveNowButton = "Déplacer maintenant",
    .orvantaMoveLaterButton = "Plus tard",
    .orvantaDoNotAskAgain = "Ne plus demander",
    .orvantaMoveFailedTitle = "Impossible de déplacer l’application",
    .orvantaMoveFailedMessage =
        [](S name) {
            return concat({"Veuillez déplacer vous-même le dossier ", name,
                           " vers son emplacement d’installation depuis le gestionnaire de fichiers."});
        },
    .errImportUnsupportedImage =
        "Importation impossible : image non prise en charge, endommagée ou supérieure à 8192 px.",
    .errDroppedImageUnreadable = "Impossible de lire l’image déposée.",
    .errImportGeneric =
        [](S detail) {
            return concat({"Impossible d’importer le fichier : ", detail});
        },
    .errImportPartialFailed =
        [](int64_t count, S detail) {
            return concat({"Impossible d’importer ", Count(AppLanguage::fr, count),
                           plural(AppLanguage::fr, count, " fichier : ", " fichiers : "), detail});
        },
    .errMASDropRestricted =
        "Seuls les fichiers photo (.jpg, .png, .heic) ou audio (.mp3, .m4a, .mid) peuvent être importés.",
    .errCannotInstallThemePackTitle = "Impossible d’installer le pack de thème",
    .errCannotAddThemeFolderTitle = "Impossible d’ajouter le dossier de thème",
    .errMissingThemeJsonInFolder = "Aucun fichier theme.json n’a été trouvé dans le dossier sélectionné.",
    .errThemePacksRefused =
        [](int64_t count) {
            return concat({Count(AppLanguage::fr, count),
                           plural(AppLanguage::fr, count, " pack de thème n’a pas été installé :",
                                  " packs de thème n’ont pas été installés :")});
        },
    .errThemePacksRefusedMore =
        [](int64_t count) {
            return concat({"…et ", Count(AppLanguage::fr, count),
                           plural(AppLanguage::fr, count, " autre", " autres"),
                           " (les détails listent chaque fichier)."});
        },
    .errAppSupportUnavailable = "Le dossier des données de l’application est introuvable.",
    .errInvalidFileName = "Nom de fichier non valide.",
    .errSourceUnreadable =
        [](S detail) {
            return concat({"Le fichier source est illisible ou introuvable (", detail, ")."});
        },
    .errDirectoryCreationFailed =
        [](S detail) {
            return concat({"Impossible de préparer le dossier de stockage (", detail, ")."});
        },
    .errMusicLoopAborted = "Lecture arrêtée : le morceau s’est interrompu de manière inattendue.",
    .errSoundFontLoadFailed =
        [](int32_t code) {
            return concat({"Échec du chargement de la banque SoundFont (code ", Decimal(code), ")"});
        },
    .errMusicFileUnreadable =
        [](S title) {
            return concat({"Fichier audio introuvable ou accès refusé : ", title});
        },
    .errUnsupportedAudioFormat =
        "Format de canaux audio ou de fréquence d’échantillonnage non pris en charge.",
    .errEmptyAudioFile = "Impossible de lire un fichier audio vide.",
    .errAudioPlaybackFailed =
        [](S detail) {
            return concat({"Échec de la lecture audio : ", detail});
        },
    .errEmptyMidiFile = "Impossible de lire un fichier MIDI vide.",
    .errMidiPlaybackFailed =
        [](S detail) {
            return concat({"Échec de la lecture MIDI : ", detail});
        },
    .errMidiResumeFailed =
        [](S detail) {
            return concat({"Échec de la reprise de la lecture MIDI : ", detail});
        },
};

constexpr SystemAndErrorStrings kSpanish{
    .updateVersionMAS =
        [](S v) {
            return concat({"Versión v", v});
        },
    .updateUpToDate =
        [](S v) {
            return concat({"Actualizado (v", v, ")"});
        },
    .updateCheckingCatalog = "Buscando actualizaciones y catálogo…",
    .updateCheckingShort = "Buscando actualizaciones…",
    .updateVerifiedUpToDate =
        [](S v) {
            return concat({"Estás al día (v", v, ")"});
        },
    .updateCurrentVersion =
        [](S v) {
            return concat({"Versión actual (v", v, ")"});
        },
    .updateAvailableFound =
        [](S v) {
            return concat({"Actualización disponible: v", v});
        },
    .updateDownloadButton = "Descargar…",
    .updateDownloadHost =
        [](S host) {
            return concat({"La página de descarga está en ", host, "."});
        },
    .updateCheckFailed =
        "No se pudo comprobar si hay actualizaciones. Comprueba tu conexión a Internet e inténtalo de nuevo.",
    .orvantaNoUpdaterTitle = "No se pueden buscar actualizaciones",
    .orvantaNoUpdaterMAS = "Las actualizaciones se gestionan desde la tienda de software.",
    .orvantaNoUpdaterDev =
        "Esta es una compilación de desarrollo o el canal de actualizaciones (ReleaseChannelURL) "
        "aún no está configurado.",
    .orvantaOkButton = "Aceptar",
    .orvantaRelaunchDeferred =
        "La actualización terminará de instalarse cuando finalicen las tareas en curso.",
    .orvantaMoveTitle =
        [](S name) {
            return concat({"¿Mover ", name, " a su ubicación de instalación?"});
        },
    .orvantaMoveMessage = "Ejecutar la app desde su ubicación de instalación garantiza que las "
                          "actualizaciones automáticas y Abrir al iniciar sesión funcionen correctamente.",
    .orvantaMoveNowButton = "Mover ahora",
    .orvantaMoveLaterButton = "Ahora no",
    .orvantaDoNotAskAgain = "No volver a preguntar",
    .orvantaMoveFailedTitle = "No se pudo mover la aplicación",
    .orvantaMoveFailedMessage =
        [](S name) {
            return concat({"Mueve tú mismo la carpeta ", name,
                           " a su ubicación de instalación en el gestor de archivos."});
        },
    .errImportUnsupportedImage =
        "No se pudo importar la imagen: formato no compatible, archivo dañado o tamaño superior a 8192 px.",
    .errDroppedImageUnreadable = "No se pudo leer la imagen soltada.",
    .errImportGeneric =
        [](S detail) {
            return concat({"No se pudo importar el archivo: ", detail});
        },
    .errImportPartialFailed =
        [](int64_t count, S detail) {
            return concat({plural(AppLanguage::es, count, "No se pudo importar ", "No se pudieron importar "),
                           Count(AppLanguage::es, count),
                           plural(AppLanguage::es, count, " archivo: ", " archivos: "), detail});
        },
    .errMASDropRestricted =
        "Solo se pueden importar fotos (.jpg, .png, .heic) o archivos de audio (.mp3, .m4a, .mid).",
    .errCannotInstallThemePackTitle = "No se puede instalar el paquete de tema",
    .errCannotAddThemeFolderTitle = "No se puede añadir la carpeta de tema",
    .errMissingThemeJsonInFolder = "No se encontró ningún archivo theme.json en la carpeta seleccionada.",
    .errThemePacksRefused =
        [](int64_t count) {
            return concat({plural(AppLanguage::es, count, "No se instaló ", "No se instalaron "),
                           Count(AppLanguage::es, count),
                           plural(AppLanguage::es, count, " paquete de tema:", " paquetes de tema:")});
        },
    .errThemePacksRefusedMore =
        [](int64_t count) {
            return concat({"…y ", Count(AppLanguage::es, count),
                           plural(AppLanguage::es, count, " más", " más"),
                           " (los detalles enumeran cada archivo)."});
        },
    .errAppSupportUnavailable = "La carpeta de datos de la aplicación no está disponible.",
    .errInvalidFileName = "Nombre de archivo no válido.",
    .errSourceUnreadable =
        [](S detail) {
            return concat({"No se pudo leer el archivo de origen o no existe (", detail, ")."});
        },
    .errDirectoryCreationFailed =
        [](S detail) {
            return concat({"No se pudo preparar la carpeta de almacenamiento (", detail, ")."});
        },
    .errMusicLoopAborted = "La reproducción se detuvo porque la pista terminó de forma inesperada.",
    .errSoundFontLoadFailed =
        [](int32_t code) {
            return concat({"Error al cargar el SoundFont (código ", Decimal(code), ")"});
        },
    .errMusicFileUnreadable =
        [](S title) {
            return concat({"Archivo de audio no encontrado o sin permiso de acceso: ", title});
        },
    .errUnsupportedAudioFormat = "Formato de canales de audio o frecuencia de muestreo no compatible.",
    .errEmptyAudioFile = "No se puede reproducir un archivo de audio vacío.",
    .errAudioPlaybackFailed =
        [](S detail) {
            return concat({"Error al reproducir el archivo de audio: ", detail});
        },
    .errEmptyMidiFile = "No se puede reproducir un archivo MIDI vacío.",
    .errMidiPlaybackFailed =
        [](S detail) {
            return concat({"Error al reproducir el archivo MIDI: ", detail});
        },
    .errMidiResumeFailed =
        [](S detail) {
            return concat({"Error al reanudar la reproducción MIDI: ", detail});
        },
};

constexpr SystemAndErrorStrings kBrazilianPortuguese{
    .updateVersionMAS =
        [](S v) {
            return concat({"Versão v", v});
        },
    .updateUpToDate =
        [](S v) {
            return concat({"Atualizado (v", v, ")"});
        },
    .updateCheckingCatalog = "Verificando catálogo e atualizações…",
    .updateCheckingShort = "Buscando atualizações…",
    .updateVerifiedUpToDate =
        [](S v) {
            return concat({"Atualizado (v", v, ")"});
        },
    .updateCurrentVersion =
        [](S v) {
            return concat({"Versão atual (v", v, ")"});
        },
    .updateAvailableFound =
        [](S v) {
            return concat({"Atualização disponível: v", v});
        },
    .updateDownloadButton = "Baixar…",
    .updateDownloadHost =
        [](S host) {
            return concat({"A página de download fica em ", host, "."});
        },
    .updateCheckFailed = "Não foi possível verificar se há atualizações. Verifique sua conexão com a "
                         "internet e tente novamente.",
    .orvantaNoUpdaterTitle = "Não é possível verificar atualizações",
    .orvantaNoUpdaterMAS = "As atualizações são gerenciadas pela loja de software.",
    .orvantaNoUpdaterDev = "Esta é uma compilação local de desenvolvimento ou o feed de atualização "
                           "(ReleaseChannelURL) ainda não foi configurado.",
    .orvantaOkButton = "OK",
    .orvantaRelaunchDeferred =
        "A atualização terminará de ser instalada quando as tarefas em andamento forem concluídas.",
    .orvantaMoveTitle =
        [](S name) {
            return concat({"Mover ", name, " para o local de instalação?"});
        },
    .orvantaMoveMessage = "Executar a partir do local de instalação garante que as atualizações automáticas "
                          "e a opção “Abrir no início da sessão” funcionem corretamente.",
    .orvantaMoveNowButton = "Mover agora",
    .orvantaMoveLaterButton = "Agora não",
    .orvantaDoNotAskAgain = "Não perguntar novamente",
    .orvantaMoveFailedTitle = "Não foi possível mover o aplicativo",
    .orvantaMoveFailedMessage =
        [](S name) {
            return concat({"Mova a pasta ", name,
                           " para o local de instalação manualmente no gerenciador de arquivos."});
        },
    .errImportUnsupportedImage =
        "Não foi possível importar a imagem: formato incompatível, arquivo corrompido ou maior que 8192 px.",
    .errDroppedImageUnreadable = "Não foi possível ler a imagem arrastada.",
    .errImportGeneric =
        [](S detail) {
            return concat({"Não foi possível importar o arquivo: ", detail});
        },
    .errImportPartialFailed =
        [](int64_t count, S detail) {
            return concat({"Não foi possível importar ", Count(AppLanguage::ptBR, count),
                           plural(AppLanguage::ptBR, count, " arquivo", " arquivos"), ": ", detail});
        },
    .errMASDropRestricted =
        "Apenas fotos (.jpg, .png, .heic) ou áudios (.mp3, .m4a, .mid) podem ser importados.",
    .errCannotInstallThemePackTitle = "Não foi possível instalar o pacote de tema",
    .errCannotAddThemeFolderTitle = "Não foi possível adicionar a pasta de tema",
    .errMissingThemeJsonInFolder = "Nenhum arquivo theme.json foi encontrado na pasta selecionada.",
    .errThemePacksRefused =
        [](int64_t count) {
            return concat({Count(AppLanguage::ptBR, count),
                           plural(AppLanguage::ptBR, count, " pacote de tema não foi instalado:",
                                  " pacotes de tema não foram instalados:")});
        },
    .errThemePacksRefusedMore =
        [](int64_t count) {
            return concat(
                {"…e mais ", Count(AppLanguage::ptBR, count), " (os detalhes listam cada arquivo)."});
        },
    .errAppSupportUnavailable = "A pasta de dados do aplicativo não está disponível.",
    .errInvalidFileName = "Nome de arquivo inválido.",
    .errSourceUnreadable =
        [](S detail) {
            return concat({"Não foi possível ler o arquivo de origem ou ele não existe (", detail, ")."});
        },
    .errDirectoryCreationFailed =
        [](S detail) {
            return concat({"Não foi possível preparar a pasta de armazenamento (", detail, ")."});
        },
    .errMusicLoopAborted = "A reprodução parou porque a faixa foi encerrada inesperadamente.",
    .errSoundFontLoadFailed =
        [](int32_t code) {
            return concat({"Falha ao carregar o SoundFont (código ", Decimal(code), ")"});
        },
    .errMusicFileUnreadable =
        [](S title) {
            return concat({"Arquivo de áudio não encontrado ou sem permissão de acesso: ", title});
        },
    .errUnsupportedAudioFormat = "Formato de canal de áudio ou taxa de amostragem incompatível.",
    .errEmptyAudioFile = "Não é possível reproduzir um arquivo de áudio vazio.",
    .errAudioPlaybackFailed =
        [](S detail) {
            return concat({"Falha ao reproduzir o áudio: ", detail});
        },
    .errEmptyMidiFile = "Não é possível reproduzir um arquivo MIDI vazio.",
    .errMidiPlaybackFailed =
        [](S detail) {
            return concat({"Falha na reprodução MIDI: ", detail});
        },
    .errMidiResumeFailed =
        [](S detail) {
            return concat({"Falha ao retomar a reprodução MIDI: ", detail});
        },
};

constexpr SystemAndErrorStrings kItalian{
    .updateVersionMAS =
        [](S v) {
            return concat({"Versione v", v});
        },
    .updateUpToDate =
        [](S v) {
            return concat({"Aggiornato (v", v, ")"});
        },
    .updateCheckingCatalog = "Verifica degli aggiornamenti in corso…",
    .updateCheckingShort = "Controllo aggiornamenti…",
    .updateVerifiedUpToDate =
        [](S v) {
            return concat({"Versione aggiornata (v", v, ")"});
        },
    .updateCurrentVersion =
        [](S v) {
            return concat({"Versione attuale (v", v, ")"});
        },
    .updateAvailableFound =
        [](S v) {
            return concat({"Aggiornamento disponibile: v", v});
        },
    .updateDownloadButton = "Scarica…",
    .updateDownloadHost =
        [](S host) {
            return concat({"La pagina di download si trova su ", host, "."});
        },
    .updateCheckFailed = "Impossibile verificare la disponibilità di aggiornamenti. Controlla la connessione "
                         "a Internet e riprova.",
    .orvantaNoUpdaterTitle = "Impossibile controllare gli aggiornamenti",
    .orvantaNoUpdaterMAS = "Gli aggiornamenti vengono gestiti tramite il negozio di software.",
    .orvantaNoUpdaterDev =
        "Questa è una build di sviluppo locale oppure il feed di aggiornamento (ReleaseChannelURL) "
        "non è ancora configurato.",
    .orvantaOkButton = "OK",
    .orvantaRelaunchDeferred =
        "L’installazione dell’aggiornamento verrà completata al termine delle attività in corso.",
    .orvantaMoveTitle =
        [](S name) {
            return concat({"Vuoi spostare ", name, " nel percorso di installazione?"});
        },
    .orvantaMoveMessage = "Eseguire l’app dal percorso di installazione garantisce il corretto funzionamento "
                          "degli aggiornamenti automatici e dell’avvio all’accesso.",
    .orvantaMoveNowButton = "Sposta ora",
    .orvantaMoveLaterButton = "Non ora",
    .orvantaDoNotAskAgain = "Non chiedere più",
    .orvantaMoveFailedTitle = "Impossibile spostare l’applicazione",
    .orvantaMoveFailedMessage =
        [](S name) {
            return concat({"Sposta manualmente la cartella ", name,
                           " nel percorso di installazione dal file manager."});
        },
    .errImportUnsupportedImage =
        "Impossibile importare l’immagine: formato non supportato, file danneggiato o "
        "dimensioni superiori a 8192 px.",
    .errDroppedImageUnreadable = "Impossibile leggere l’immagine trascinata.",
    .errImportGeneric =
        [](S detail) {
            return concat({"Impossibile importare il file: ", detail});
        },
    .errImportPartialFailed =
        [](int64_t count, S detail) {
            return concat({"Impossibile importare ", Count(AppLanguage::it, count), " file: ", detail});
        },
    .errMASDropRestricted =
        "È possibile importare solo foto (.jpg, .png, .heic) o file audio (.mp3, .m4a, .mid).",
    .errCannotInstallThemePackTitle = "Impossibile installare il pacchetto tema",
    .errCannotAddThemeFolderTitle = "Impossibile aggiungere la cartella del tema",
    .errMissingThemeJsonInFolder = "Nessun file theme.json trovato nella cartella selezionata.",
    .errThemePacksRefused =
        [](int64_t count) {
            return concat({Count(AppLanguage::it, count),
                           plural(AppLanguage::it, count, " pacchetto tema non è stato installato:",
                                  " pacchetti tema non sono stati installati:")});
        },
    .errThemePacksRefusedMore =
        [](int64_t count) {
            return concat({"…e altri ", Count(AppLanguage::it, count), " (i dettagli elencano ogni file)."});
        },
    .errAppSupportUnavailable = "La cartella dei dati dell’applicazione non è disponibile.",
    .errInvalidFileName = "Nome file non valido.",
    .errSourceUnreadable =
        [](S detail) {
            return concat({"Impossibile leggere il file sorgente oppure il file non esiste (", detail, ")."});
        },
    .errDirectoryCreationFailed =
        [](S detail) {
            return concat({"Impossibile preparare la cartella di archiviazione (", detail, ")."});
        },
    .errMusicLoopAborted = "Riproduzione interrotta perché il brano è terminato in modo imprevisto.",
    .errSoundFontLoadFailed =
        [](int32_t code) {
            return concat({"Caricamento del SoundFont non riuscito (codice ", Decimal(code), ")"});
        },
    .errMusicFileUnreadable =
        [](S title) {
            return concat({"File audio non trovato o permessi insufficienti: ", title});
        },
    .errUnsupportedAudioFormat = "Formato di canali audio o frequenza di campionamento non supportato.",
    .errEmptyAudioFile = "Impossibile riprodurre un file audio vuoto.",
    .errAudioPlaybackFailed =
        [](S detail) {
            return concat({"Riproduzione audio non riuscita: ", detail});
        },
    .errEmptyMidiFile = "Impossibile riprodurre un file MIDI vuoto.",
    .errMidiPlaybackFailed =
        [](S detail) {
            return concat({"Riproduzione MIDI non riuscita: ", detail});
        },
    .errMidiResumeFailed =
        [](S detail) {
            return concat({"Impossibile riprendere la riproduzione MIDI: ", detail});
        },
};

} // namespace

SystemAndErrorStrings makeSystemAndErrorStrings(AppLanguage language) {
    return tableForLanguage(language, kEnglish, kKorean, kJapanese, kSimplifiedChinese, kTraditionalChinese,
                            kGerman, kFrench, kSpanish, kBrazilianPortuguese, kItalian);
}

void visitTexts(const SystemAndErrorStrings& s, const LocaleTextVisitor& visit) {
    visit("updateCheckingCatalog", s.updateCheckingCatalog);
    visit("updateCheckingShort", s.updateCheckingShort);
    visit("updateDownloadButton", s.updateDownloadButton);
    visit("updateCheckFailed", s.updateCheckFailed);
    visit("orvantaNoUpdaterTitle", s.orvantaNoUpdaterTitle);
    visit("orvantaNoUpdaterMAS", s.orvantaNoUpdaterMAS);
    visit("orvantaNoUpdaterDev", s.orvantaNoUpdaterDev);
    visit("orvantaOkButton", s.orvantaOkButton);
    visit("orvantaRelaunchDeferred", s.orvantaRelaunchDeferred);
    visit("orvantaMoveMessage", s.orvantaMoveMessage);
    visit("orvantaMoveNowButton", s.orvantaMoveNowButton);
    visit("orvantaMoveLaterButton", s.orvantaMoveLaterButton);
    visit("orvantaDoNotAskAgain", s.orvantaDoNotAskAgain);
    visit("orvantaMoveFailedTitle", s.orvantaMoveFailedTitle);
    visit("errImportUnsupportedImage", s.errImportUnsupportedImage);
    visit("errDroppedImageUnreadable", s.errDroppedImageUnreadable);
    visit("errMASDropRestricted", s.errMASDropRestricted);
    visit("errCannotInstallThemePackTitle", s.errCannotInstallThemePackTitle);
    visit("errCannotAddThemeFolderTitle", s.errCannotAddThemeFolderTitle);
    visit("errMissingThemeJsonInFolder", s.errMissingThemeJsonInFolder);
    visit("errAppSupportUnavailable", s.errAppSupportUnavailable);
    visit("errInvalidFileName", s.errInvalidFileName);
    visit("errMusicLoopAborted", s.errMusicLoopAborted);
    visit("errUnsupportedAudioFormat", s.errUnsupportedAudioFormat);
    visit("errEmptyAudioFile", s.errEmptyAudioFile);
    visit("errEmptyMidiFile", s.errEmptyMidiFile);
}

void visitLists(const SystemAndErrorStrings&, const LocaleListVisitor&) {}

} // namespace app_locale
