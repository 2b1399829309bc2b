#include "shared/localization/AppLocaleStrings+Settings.h"

#include "shared/localization/LocaleFormat.h"

namespace app_locale {
namespace {

constexpr SettingsStrings kEnglish{
    .generalGroupTitle = "General & Performance",
    .languageLabel = "Language",
    .languageAutoOption =
        [](std::string_view language) {
            return concat({"System Default (", language, ")"});
        },
    .launchAtLoginLabel = "Open at Login",
    .launchAtLoginApprovalHint =
        "Allow Nimbrel under Settings › Startup Applications to enable Open at Login.",
    .openLoginItemsButton = "Startup Applications…",
    .desktopClockLabel = "Desktop Clock",
    .qualityLabel = "Graphics Quality",
    .qualityUltra4K = "4K Ultra",
    .qualityBalanced = "Balanced FHD",
    .qualityEco = "Eco 30 fps",
    .qualitySoftwareRendering = "Software rendering: Eco at a lower frame rate spares the processor",
    .batteryPolicyLabel = "On Battery Power",
    .batteryKeepFull = "Full Quality",
    .batteryAutoEco = "Auto Eco",
    .batteryEcoAndMute = "Eco + Mute",
    .preventSleepLabel = "Prevent Display Sleep",
    .sleepSystemDefault = "System Default",
    .sleepDuringSaver = "During Saver",
    .sleepAlwaysAwake = "Always Awake",
    .saverGroupTitle = "Screen Saver",
    .saverAutoStartLabel = "Start Automatically",
    .saverIdleNever = "Never",
    .saverIdleMinutes =
        [](std::int64_t n) {
            return concat({"After ", Count(AppLanguage::en, n), " min"});
        },
    .saverTargetDisplayLabel = "Show On",
    .saverAllDisplays = "All Displays",
    .saverMouseBehaviorLabel = "Mouse Activity",
    .saverExitOnMoveOrClick = "Exit on Move or Click",
    .saverAllowWaterTouch = "Allow Water Touch",
    .saverSoundOnlyTitle = "Play Sound Only in Screen Saver",
    .saverSoundOnlySubtitle =
        "Keep your workspace silent and play ambient audio only while the screen saver runs",
    .aboutMASGroupTitle = "App Info & Diagnostics",
    .aboutDirectGroupTitle = "Version, Updates & Diagnostics",
    .logsFolderButton = "Logs Folder",
    .checkUpdatesButton = "Check for Updates",
    .autoCheckUpdatesLabel = "Check for Updates Automatically",
    .crashReportTitle = "Send Anonymous Crash Reports",
    .crashReportSubtitle =
        "Personal file paths and photo names are redacted; turning this off blocks all network data",
    .gnomeExtensionLabel = "Live Scene on GNOME",
    .gnomeExtensionHint =
        "GNOME lets no program draw below the desktop by itself. This installs Nimbrel’s own GNOME Shell "
        "extension, which puts the live scene into the desktop’s background, below every window and out of "
        "the overview, the window list and Alt+Tab. It takes effect the next time you sign in; until then "
        "the desktop shows the scene’s still picture.",
};

constexpr SettingsStrings kKorean{
    .generalGroupTitle = "일반 및 성능",
    .languageLabel = "언어",
    .languageAutoOption =
        [](std::string_view language) {
            return concat({"시스템 기본값 (", language, ")"});
        },
    .launchAtLoginLabel = "로그인 시 열기",
    .launchAtLoginApprovalHint = "설정 › 시작 프로그램에서 Nimbrel 허용을 켜면 자동 실행이 활성화됩니다.",
    .openLoginItemsButton = "시작 프로그램 열기…",
    .desktopClockLabel = "바탕 화면 시계",
    .qualityLabel = "그래픽 품질",
    .qualityUltra4K = "4K 울트라",
    .qualityBalanced = "표준 FHD",
    .qualityEco = "초절전 30fps",
    .qualitySoftwareRendering =
        "소프트웨어 렌더링: 프로세서 부담을 줄이도록 낮은 프레임 속도의 초절전으로 실행합니다",
    .batteryPolicyLabel = "배터리 사용 시",
    .batteryKeepFull = "최고 품질 유지",
    .batteryAutoEco = "자동 절전",
    .batteryEcoAndMute = "절전 + 음소거",
    .preventSleepLabel = "모니터 잠자기 방지",
    .sleepSystemDefault = "시스템 기본 설정",
    .sleepDuringSaver = "화면 보호기 실행 중",
    .sleepAlwaysAwake = "항상 켜짐",
    .saverGroupTitle = "화면 보호기",
    .saverAutoStartLabel = "자동 시작",
    .saverIdleNever = "사용 안 함",
    .saverIdleMinutes =
        [](std::int64_t n) {
            return concat({Count(AppLanguage::ko, n), "분 후"});
        },
    .saverTargetDisplayLabel = "표시할 모니터",
    .saverAllDisplays = "모든 모니터",
    .saverMouseBehaviorLabel = "마우스 동작",
    .saverExitOnMoveOrClick = "움직이거나 클릭하면 종료",
    .saverAllowWaterTouch = "물결 터치 허용",
    .saverSoundOnlyTitle = "화면 보호기에서만 소리 재생",
    .saverSoundOnlySubtitle =
        "작업 중에는 조용히 유지하고 화면 보호기가 실행될 때만 배경 사운드를 재생합니다",
    .aboutMASGroupTitle = "앱 정보 및 진단",
    .aboutDirectGroupTitle = "버전, 업데이트 및 진단",
    .logsFolderButton = "로그 폴더",
    .checkUpdatesButton = "업데이트 확인",
    .autoCheckUpdatesLabel = "자동으로 업데이트 확인",
    .crashReportTitle = "익명 충돌 보고서 보내기",
    .crashReportSubtitle =
        "개인 파일 경로와 사진 이름은 가려지며, 끄면 어떤 데이터도 네트워크로 전송하지 않습니다",
    .gnomeExtensionLabel = "GNOME 라이브 장면 사용",
    .gnomeExtensionHint = "GNOME에서는 프로그램이 스스로 바탕 화면 아래에 그릴 수 없습니다. 이 설정은 "
                          "Nimbrel의 GNOME Shell 확장 기능을 설치하며, 이 확장 기능이 라이브 장면을 모든 창 "
                          "아래의 바탕 화면 배경에 두고 개요, 창 목록, Alt+Tab에서 빼 줍니다. 다음 "
                          "로그인부터 적용되며, 그때까지는 바탕 화면에 장면의 정지 화면이 표시됩니다.",
};

constexpr SettingsStrings kJapanese{
    .generalGroupTitle = "一般とパフォーマンス",
    .languageLabel = "言語",
    .languageAutoOption =
        [](std::string_view language) {
            return concat({"システム標準（", language, "）"});
        },
    .launchAtLoginLabel = "ログイン時に開く",
    .launchAtLoginApprovalHint = "「設定 › スタートアップアプリケーション」で Nimbrel を許可してください。",
    .openLoginItemsButton = "スタートアップアプリケーションを開く…",
    .desktopClockLabel = "デスクトップ時計",
    .qualityLabel = "グラフィック品質",
    .qualityUltra4K = "4K 最高画質",
    .qualityBalanced = "標準 FHD",
    .qualityEco = "省電力 30fps",
    .qualitySoftwareRendering =
        "ソフトウェアレンダリング：プロセッサの負担を抑えるため、低いフレームレートの省電力で動作しています",
    .batteryPolicyLabel = "バッテリー駆動時",
    .batteryKeepFull = "最高画質を維持",
    .batteryAutoEco = "自動省電力",
    .batteryEcoAndMute = "省電力 + 消音",
    .preventSleepLabel = "ディスプレイのスリープを防止",
    .sleepSystemDefault = "システムの既定",
    .sleepDuringSaver = "スクリーンセーバー中",
    .sleepAlwaysAwake = "常にオン",
    .saverGroupTitle = "スクリーンセーバー",
    .saverAutoStartLabel = "自動で開始",
    .saverIdleNever = "しない",
    .saverIdleMinutes =
        [](std::int64_t n) {
            return concat({Count(AppLanguage::ja, n), "分後"});
        },
    .saverTargetDisplayLabel = "表示先",
    .saverAllDisplays = "すべてのディスプレイ",
    .saverMouseBehaviorLabel = "マウス操作",
    .saverExitOnMoveOrClick = "移動またはクリックで終了",
    .saverAllowWaterTouch = "水面タッチを許可",
    .saverSoundOnlyTitle = "スクリーンセーバー中のみサウンドを再生",
    .saverSoundOnlySubtitle = "作業中は静かに保ち、スクリーンセーバーの動作中だけ環境音を再生します",
    .aboutMASGroupTitle = "アプリ情報と診断",
    .aboutDirectGroupTitle = "バージョン・アップデート・診断",
    .logsFolderButton = "ログフォルダ",
    .checkUpdatesButton = "アップデートを確認",
    .autoCheckUpdatesLabel = "アップデートを自動的に確認",
    .crashReportTitle = "匿名のクラッシュレポートを送信",
    .crashReportSubtitle =
        "個人のファイルパスや写真名は伏せられます。オフにするとネットワークへのデータ送信はすべて停止します",
    .gnomeExtensionLabel = "GNOME でライブシーンを表示",
    .gnomeExtensionHint = "GNOME では、プログラムが自分でデスクトップの下に描くことはできません。この設定は "
                          "Nimbrel の GNOME Shell "
                          "拡張機能をインストールします。拡張機能はライブシーンをすべてのウィンドウの下、デス"
                          "クトップの背景に置き、アクティビティ、ウィンドウリスト、Alt+Tab "
                          "には表示しません。次回のログインから有効になり、それまではデスクトップにシーンの静"
                          "止画が表示されます。",
};

constexpr SettingsStrings kSimplifiedChinese{
    .generalGroupTitle = "通用与性能",
    .languageLabel = "语言",
    .languageAutoOption =
        [](std::string_view language) {
            return concat({"跟随系统（", language, "）"});
        },
    .launchAtLoginLabel = "登录时启动",
    .launchAtLoginApprovalHint = "请在“设置 › 启动应用程序”中允许 Nimbrel，以启用登录时启动。",
    .openLoginItemsButton = "打开启动应用程序…",
    .desktopClockLabel = "桌面时钟",
    .qualityLabel = "画质",
    .qualityUltra4K = "4K 超清",
    .qualityBalanced = "均衡 FHD",
    .qualityEco = "节能 30fps",
    .qualitySoftwareRendering = "软件渲染：以较低帧率的节能模式运行，减轻处理器负担",
    .batteryPolicyLabel = "使用电池时",
    .batteryKeepFull = "保持全画质",
    .batteryAutoEco = "自动节能",
    .batteryEcoAndMute = "节能 + 静音",
    .preventSleepLabel = "防止显示器休眠",
    .sleepSystemDefault = "系统默认",
    .sleepDuringSaver = "屏幕保护程序运行时",
    .sleepAlwaysAwake = "始终保持唤醒",
    .saverGroupTitle = "屏幕保护程序",
    .saverAutoStartLabel = "自动启动",
    .saverIdleNever = "从不",
    .saverIdleMinutes =
        [](std::int64_t n) {
            return concat({Count(AppLanguage::zhHans, n), " 分钟后"});
        },
    .saverTargetDisplayLabel = "显示于",
    .saverAllDisplays = "所有显示器",
    .saverMouseBehaviorLabel = "鼠标活动",
    .saverExitOnMoveOrClick = "移动或点击时退出",
    .saverAllowWaterTouch = "允许触碰水面",
    .saverSoundOnlyTitle = "仅在屏幕保护程序中播放声音",
    .saverSoundOnlySubtitle = "工作时保持安静，仅在屏幕保护程序运行时播放环境音效",
    .aboutMASGroupTitle = "应用信息与诊断",
    .aboutDirectGroupTitle = "版本、更新与诊断",
    .logsFolderButton = "日志文件夹",
    .checkUpdatesButton = "检查更新",
    .autoCheckUpdatesLabel = "自动检查更新",
    .crashReportTitle = "发送匿名崩溃报告",
    .crashReportSubtitle = "个人文件路径和照片名称会被隐去；关闭后将不发送任何网络数据",
    .gnomeExtensionLabel = "在 GNOME 上显示动态场景",
    .gnomeExtensionHint = "GNOME 不允许程序自行在桌面下方绘制。此选项会安装 Nimbrel 自己的 GNOME Shell "
                          "扩展，它把动态场景放进桌面背景，位于所有窗口之下，并且不出现在概览、窗口列表和 "
                          "Alt+Tab 中。下次登录时生效；在此之前，桌面显示场景的静态图片。",
};

constexpr SettingsStrings kTraditionalChinese{
    .generalGroupTitle = "一般與效能",
    .languageLabel = "語言",
    .languageAutoOption =
        [](std::string_view language) {
            return concat({"系統預設值（", language, "）"});
        },
    .launchAtLoginLabel = "登入時開啟",
    .launchAtLoginApprovalHint = "請在「設定 › 啟動應用程式」中允許 Nimbrel，以啟用登入時開啟。",
    .openLoginItemsButton = "開啟啟動應用程式…",
    .desktopClockLabel = "桌面時鐘",
    .qualityLabel = "畫質",
    .qualityUltra4K = "4K 極致",
    .qualityBalanced = "均衡 FHD",
    .qualityEco = "省電 30fps",
    .qualitySoftwareRendering = "軟體算繪：以較低影格速率的省電模式執行，減輕處理器負擔",
    .batteryPolicyLabel = "使用電池時",
    .batteryKeepFull = "維持完整畫質",
    .batteryAutoEco = "自動省電",
    .batteryEcoAndMute = "省電 + 靜音",
    .preventSleepLabel = "防止顯示器睡眠",
    .sleepSystemDefault = "系統預設值",
    .sleepDuringSaver = "螢幕保護程式期間",
    .sleepAlwaysAwake = "永遠保持喚醒",
    .saverGroupTitle = "螢幕保護程式",
    .saverAutoStartLabel = "自動啟動",
    .saverIdleNever = "永不",
    .saverIdleMinutes =
        [](std::int64_t n) {
            return concat({"閒置 ", Count(AppLanguage::zhHant, n), " 分鐘後"});
        },
    .saverTargetDisplayLabel = "顯示於",
    .saverAllDisplays = "所有顯示器",
    .saverMouseBehaviorLabel = "滑鼠活動",
    .saverExitOnMoveOrClick = "移動或點按時結束",
    .saverAllowWaterTouch = "允許觸碰水面",
    .saverSoundOnlyTitle = "僅在螢幕保護程式中播放聲音",
    .saverSoundOnlySubtitle = "工作時保持安靜，僅在螢幕保護程式執行時播放環境音效",
    .aboutMASGroupTitle = "App 資訊與診斷",
    .aboutDirectGroupTitle = "版本、更新與診斷",
    .logsFolderButton = "日誌資料夾",
    .checkUpdatesButton = "檢查更新",
    .autoCheckUpdatesLabel = "自動檢查更新",
    .crashReportTitle = "傳送匿名當機報告",
    .crashReportSubtitle = "個人檔案路徑與照片名稱會被遮蔽；關閉後不會透過網路傳送任何資料",
    .gnomeExtensionLabel = "在 GNOME 上顯示動態場景",
    .gnomeExtensionHint = "GNOME 不允許程式自行在桌面下方繪製。此選項會安裝 Nimbrel 自己的 GNOME Shell "
                          "擴充功能，它把動態場景放進桌面背景，位於所有視窗之下，且不出現在概覽、視窗清單和 "
                          "Alt+Tab 中。下次登入時生效；在此之前，桌面顯示場景的靜態圖片。",
};

constexpr SettingsStrings kGerman{
    .generalGroupTitle = "Allgemein & Leistung",
    .languageLabel = "Sprache",
    .languageAutoOption =
        [](std::string_view language) {
            return concat({"Systemstandard (", language, ")"});
        },
    .launchAtLoginLabel = "Beim Anmelden starten",
    .launchAtLoginApprovalHint = "Nimbrel unter Einstellungen › Startprogramme erlauben.",
    .openLoginItemsButton = "Startprogramme…",
    .desktopClockLabel = "Uhr auf dem Schreibtisch",
    .qualityLabel = "Grafikqualität",
    .qualityUltra4K = "4K Ultra",
    .qualityBalanced = "Ausgewogen FHD",
    .qualityEco = "Eco 30 fps",
    .qualitySoftwareRendering = "Software-Rendering: Eco mit niedrigerer Bildrate schont den Prozessor",
    .batteryPolicyLabel = "Im Akkubetrieb",
    .batteryKeepFull = "Volle Qualität",
    .batteryAutoEco = "Auto-Eco",
    .batteryEcoAndMute = "Eco + Stumm",
    .preventSleepLabel = "Display-Standby verhindern",
    .sleepSystemDefault = "Systemstandard",
    .sleepDuringSaver = "Während des Bildschirmschoners",
    .sleepAlwaysAwake = "Immer wach",
    .saverGroupTitle = "Bildschirmschoner",
    .saverAutoStartLabel = "Automatisch starten",
    .saverIdleNever = "Nie",
    .saverIdleMinutes =
        [](std::int64_t n) {
            return concat({"Nach ", Count(AppLanguage::de, n), " Min."});
        },
    .saverTargetDisplayLabel = "Anzeigen auf",
    .saverAllDisplays = "Alle Displays",
    .saverMouseBehaviorLabel = "Mausaktivität",
    .saverExitOnMoveOrClick = "Bei Bewegung oder Klick beenden",
    .saverAllowWaterTouch = "Wasser berühren erlauben",
    .saverSoundOnlyTitle = "Ton nur im Bildschirmschoner abspielen",
    .saverSoundOnlySubtitle =
        "Am Arbeitsplatz bleibt es still – Umgebungsklänge nur, solange der Bildschirmschoner läuft",
    .aboutMASGroupTitle = "App-Info & Diagnose",
    .aboutDirectGroupTitle = "Version, Updates & Diagnose",
    .logsFolderButton = "Protokollordner",
    .checkUpdatesButton = "Nach Updates suchen",
    .autoCheckUpdatesLabel = "Automatisch nach Updates suchen",
    .crashReportTitle = "Anonyme Absturzberichte senden",
    .crashReportSubtitle = "Persönliche Dateipfade und Fotonamen werden geschwärzt; ausgeschaltet werden "
                           "keinerlei Daten gesendet",
    .gnomeExtensionLabel = "Live-Szene unter GNOME",
    .gnomeExtensionHint = "GNOME lässt kein Programm von sich aus unter den Schreibtisch zeichnen. Diese "
                          "Einstellung installiert die GNOME-Shell-Erweiterung von Nimbrel, die die "
                          "Live-Szene als Schreibtischhintergrund hinter alle Fenster legt und aus der "
                          "Übersicht, der Fensterliste und Alt+Tab heraushält. Sie wirkt ab der nächsten "
                          "Anmeldung; bis dahin zeigt der Schreibtisch das Standbild der Szene.",
};

constexpr SettingsStrings kFrench{
    .generalGroupTitle = "Général et performances",
    .languageLabel = "Langue",
    .languageAutoOption =
        [](std::string_view language) {
            return concat({"Par défaut du système (", language, ")"});
        },
    .launchAtLoginLabel = "Lancer à l’ouverture de session",
    .launchAtLoginApprovalHint = "Autorisez Nimbrel dans Paramètres › Applications au démarrage.",
    .openLoginItemsButton = "Applications au démarrage…",
    .desktopClockLabel = "Horloge du bureau",
    .qualityLabel = "Qualité graphique",
    .qualityUltra4K = "4K Ultra",
    .qualityBalanced = "Équilibré FHD",
    .qualityEco = "Éco 30 i/s",
    .qualitySoftwareRendering =
        "Rendu logiciel : le mode Éco à fréquence d’images réduite ménage le processeur",
    .batteryPolicyLabel = "Sur batterie",
    .batteryKeepFull = "Qualité maximale",
    .batteryAutoEco = "Éco auto",
    .batteryEcoAndMute = "Éco + muet",
    .preventSleepLabel = "Empêcher la mise en veille de l’écran",
    .sleepSystemDefault = "Par défaut",
    .sleepDuringSaver = "Pendant l’économiseur d’écran",
    .sleepAlwaysAwake = "Toujours actif",
    .saverGroupTitle = "Économiseur d’écran",
    .saverAutoStartLabel = "Démarrage automatique",
    .saverIdleNever = "Jamais",
    .saverIdleMinutes =
        [](std::int64_t n) {
            return concat({"Après ", Count(AppLanguage::fr, n), " min"});
        },
    .saverTargetDisplayLabel = "Afficher sur",
    .saverAllDisplays = "Tous les écrans",
    .saverMouseBehaviorLabel = "Activité de la souris",
    .saverExitOnMoveOrClick = "Quitter au mouvement ou au clic",
    .saverAllowWaterTouch = "Autoriser le contact avec l’eau",
    .saverSoundOnlyTitle = "Son uniquement dans l’économiseur d’écran",
    .saverSoundOnlySubtitle = "Gardez votre espace de travail silencieux et n’écoutez l’ambiance sonore que "
                              "pendant l’économiseur d’écran",
    .aboutMASGroupTitle = "Infos sur l’app et diagnostics",
    .aboutDirectGroupTitle = "Version, mises à jour et diagnostics",
    .logsFolderButton = "Dossier des journaux",
    .checkUpdatesButton = "Rechercher des mises à jour",
    .autoCheckUpdatesLabel = "Rechercher automatiquement les mises à jour",
    .crashReportTitle = "Envoyer des rapports de plantage anonymes",
    .crashReportSubtitle =
        "Les chemins de fichiers personnels et les noms de photos sont masqués ; si l’option "
        "est désactivée, aucune donnée n’est envoyée",
    .gnomeExtensionLabel = "Scène animée sous GNOME",
    .gnomeExtensionHint =
        "GNOME ne laisse aucun programme dessiner de lui-même sous le bureau. Cette option installe "
        "l’extension GNOME Shell de Nimbrel, qui place la scène animée dans le fond du bureau, sous toutes "
        "les fenêtres et hors de la vue d’ensemble, de la liste des fenêtres et d’Alt+Tab. Elle prend effet "
        "à votre prochaine connexion ; d’ici là, le bureau montre l’image fixe de la scène.",
};

constexpr SettingsStrings kSpanish{
    .generalGroupTitle = "General y rendimiento",
    .languageLabel = "Idioma",
    .languageAutoOption =
        [](std::string_view language) {
            return concat({"Idioma del sistema (", language, ")"});
        },
    .launchAtLoginLabel = "Abrir al iniciar sesión",
    .launchAtLoginApprovalHint = "Autoriza a Nimbrel en Configuración › Aplicaciones al inicio.",
    .openLoginItemsButton = "Aplicaciones al inicio…",
    .desktopClockLabel = "Reloj en el escritorio",
    .qualityLabel = "Calidad gráfica",
    .qualityUltra4K = "4K Ultra",
    .qualityBalanced = "Equilibrado FHD",
    .qualityEco = "Eco 30 fps",
    .qualitySoftwareRendering =
        "Renderizado por software: Eco con menos fotogramas por segundo alivia el procesador",
    .batteryPolicyLabel = "Con batería",
    .batteryKeepFull = "Calidad máxima",
    .batteryAutoEco = "Eco automático",
    .batteryEcoAndMute = "Eco + silencio",
    .preventSleepLabel = "Evitar el reposo de la pantalla",
    .sleepSystemDefault = "Según el sistema",
    .sleepDuringSaver = "Durante el salvapantallas",
    .sleepAlwaysAwake = "Siempre activa",
    .saverGroupTitle = "Salvapantallas",
    .saverAutoStartLabel = "Iniciar automáticamente",
    .saverIdleNever = "Nunca",
    .saverIdleMinutes =
        [](std::int64_t n) {
            return concat({"Tras ", Count(AppLanguage::es, n), " min"});
        },
    .saverTargetDisplayLabel = "Mostrar en",
    .saverAllDisplays = "Todas las pantallas",
    .saverMouseBehaviorLabel = "Actividad del ratón",
    .saverExitOnMoveOrClick = "Salir al mover o hacer clic",
    .saverAllowWaterTouch = "Permitir tocar el agua",
    .saverSoundOnlyTitle = "Reproducir sonido solo en el salvapantallas",
    .saverSoundOnlySubtitle = "Mantén tu espacio de trabajo en silencio y reproduce el sonido ambiental solo "
                              "mientras se ejecuta el salvapantallas",
    .aboutMASGroupTitle = "Información y diagnóstico",
    .aboutDirectGroupTitle = "Versión, actualizaciones y diagnóstico",
    .logsFolderButton = "Carpeta de registros",
    .checkUpdatesButton = "Buscar actualizaciones",
    .autoCheckUpdatesLabel = "Buscar actualizaciones automáticamente",
    .crashReportTitle = "Enviar informes de fallos anónimos",
    .crashReportSubtitle =
        "Las rutas de archivos personales y los nombres de fotos se ocultan; al desactivarlo "
        "no se envía ningún dato por la red",
    .gnomeExtensionLabel = "Escena animada en GNOME",
    .gnomeExtensionHint =
        "GNOME no deja que ningún programa dibuje por sí mismo debajo del escritorio. Esta opción instala la "
        "extensión de GNOME Shell de Nimbrel, que pone la escena animada en el fondo del escritorio, debajo "
        "de todas las ventanas y fuera de la vista general, la lista de ventanas y Alt+Tab. Surte efecto la "
        "próxima vez que inicies sesión; hasta entonces, el escritorio muestra la imagen fija de la escena.",
};

constexpr SettingsStrings kBrazilianPortuguese{
    .generalGroupTitle = "Geral e desempenho",
    .languageLabel = "Idioma",
    .languageAutoOption =
        [](std::string_view language) {
            return concat({"Padrão do sistema (", language, ")"});
        },
    .launchAtLoginLabel = "Abrir no início da sessão",
    .launchAtLoginApprovalHint = "Permita o Nimbrel em Configurações › Aplicativos de inicialização.",
    .openLoginItemsButton = "Aplicativos de inicialização…",
    .desktopClockLabel = "Relógio da área de trabalho",
    .qualityLabel = "Qualidade gráfica",
    .qualityUltra4K = "4K Ultra",
    .qualityBalanced = "Equilibrado FHD",
    .qualityEco = "Eco 30 fps",
    .qualitySoftwareRendering =
        "Renderização por software: o Eco com menos quadros por segundo alivia o processador",
    .batteryPolicyLabel = "Na bateria",
    .batteryKeepFull = "Qualidade máxima",
    .batteryAutoEco = "Eco automático",
    .batteryEcoAndMute = "Eco + mudo",
    .preventSleepLabel = "Impedir repouso da tela",
    .sleepSystemDefault = "Padrão do sistema",
    .sleepDuringSaver = "Durante o protetor de tela",
    .sleepAlwaysAwake = "Sempre ativa",
    .saverGroupTitle = "Protetor de tela",
    .saverAutoStartLabel = "Iniciar automaticamente",
    .saverIdleNever = "Nunca",
    .saverIdleMinutes =
        [](std::int64_t n) {
            return concat({"Após ", Count(AppLanguage::ptBR, n), " min"});
        },
    .saverTargetDisplayLabel = "Exibir em",
    .saverAllDisplays = "Todas as telas",
    .saverMouseBehaviorLabel = "Atividade do mouse",
    .saverExitOnMoveOrClick = "Sair ao mover ou clicar",
    .saverAllowWaterTouch = "Permitir tocar a água",
    .saverSoundOnlyTitle = "Tocar som apenas no protetor de tela",
    .saverSoundOnlySubtitle = "Mantenha seu espaço de trabalho em silêncio e toque o som ambiente apenas "
                              "durante o protetor de tela",
    .aboutMASGroupTitle = "Informações e diagnóstico",
    .aboutDirectGroupTitle = "Versão, atualizações e diagnóstico",
    .logsFolderButton = "Pasta de registros",
    .checkUpdatesButton = "Verificar atualizações",
    .autoCheckUpdatesLabel = "Verificar atualizações automaticamente",
    .crashReportTitle = "Enviar relatórios de falhas anônimos",
    .crashReportSubtitle =
        "Caminhos de arquivos pessoais e nomes de fotos são ocultados; ao desativar, nenhum "
        "dado é enviado pela rede",
    .gnomeExtensionLabel = "Cena animada no GNOME",
    .gnomeExtensionHint =
        "O GNOME não deixa nenhum programa desenhar sozinho por baixo da área de trabalho. "
        "Esta opção instala a extensão do GNOME Shell do Nimbrel, que coloca a cena "
        "animada no fundo da área de trabalho, abaixo de todas as janelas e fora da visão "
        "geral, da lista de janelas e do Alt+Tab. A mudança vale a partir do próximo login; "
        "até lá, a área de trabalho mostra a imagem parada da cena.",
};

constexpr SettingsStrings kItalian{
    .generalGroupTitle = "Generale e prestazioni",
    .languageLabel = "Lingua",
    .languageAutoOption =
        [](std::string_view language) {
            return concat({"Predefinita di sistema (", language, ")"});
        },
    .launchAtLoginLabel = "Avvia all’accesso",
    .launchAtLoginApprovalHint = "Autorizza Nimbrel in Impostazioni › Applicazioni d’avvio.",
    .openLoginItemsButton = "Applicazioni d’avvio…",
    .desktopClockLabel = "Orologio sulla scrivania",
    .qualityLabel = "Qualità grafica",
    .qualityUltra4K = "4K Ultra",
    .qualityBalanced = "Bilanciata FHD",
    .qualityEco = "Eco 30 fps",
    .qualitySoftwareRendering =
        "Rendering software: Eco con meno fotogrammi al secondo alleggerisce il processore",
    .batteryPolicyLabel = "A batteria",
    .batteryKeepFull = "Qualità massima",
    .batteryAutoEco = "Eco automatico",
    .batteryEcoAndMute = "Eco + muto",
    .preventSleepLabel = "Impedisci lo standby dello schermo",
    .sleepSystemDefault = "Come il sistema",
    .sleepDuringSaver = "Durante il salvaschermo",
    .sleepAlwaysAwake = "Sempre attivo",
    .saverGroupTitle = "Salvaschermo",
    .saverAutoStartLabel = "Avvio automatico",
    .saverIdleNever = "Mai",
    .saverIdleMinutes =
        [](std::int64_t n) {
            return concat({"Dopo ", Count(AppLanguage::it, n), " min"});
        },
    .saverTargetDisplayLabel = "Mostra su",
    .saverAllDisplays = "Tutti gli schermi",
    .saverMouseBehaviorLabel = "Attività del mouse",
    .saverExitOnMoveOrClick = "Esci al movimento o al clic",
    .saverAllowWaterTouch = "Consenti di toccare l’acqua",
    .saverSoundOnlyTitle = "Audio solo nel salvaschermo",
    .saverSoundOnlySubtitle =
        "Mantieni silenziosa la tua postazione e riproduci l’audio ambientale solo durante il salvaschermo",
    .aboutMASGroupTitle = "Info app e diagnostica",
    .aboutDirectGroupTitle = "Versione, aggiornamenti e diagnostica",
    .logsFolderButton = "Cartella dei log",
    .checkUpdatesButton = "Verifica aggiornamenti",
    .autoCheckUpdatesLabel = "Verifica automaticamente gli aggiornamenti",
    .crashReportTitle = "Invia segnalazioni anonime di arresto anomalo",
    .crashReportSubtitle = "I percorsi dei file personali e i nomi delle foto vengono oscurati; disattivando "
                           "l’opzione non viene inviato alcun dato in rete",
    .gnomeExtensionLabel = "Scena animata su GNOME",
    .gnomeExtensionHint =
        "GNOME non lascia che un programma disegni da sé sotto la scrivania. Questa opzione installa "
        "l’estensione di GNOME Shell di Nimbrel, che mette la scena animata nello sfondo della scrivania, "
        "sotto tutte le finestre e fuori dalla panoramica, dall’elenco delle finestre e da Alt+Tab. Ha "
        "effetto dal prossimo accesso; fino ad allora la scrivania mostra l’immagine fissa della scena.",
};

} // namespace

SettingsStrings makeSettingsStrings(AppLanguage language) {
    return tableForLanguage(language, kEnglish, kKorean, kJapanese, kSimplifiedChinese, kTraditionalChinese,
                            kGerman, kFrench, kSpanish, kBrazilianPortuguese, kItalian);
}

void visitTexts(const SettingsStrings& s, const LocaleTextVisitor& visit) {
    visit("generalGroupTitle", s.generalGroupTitle);
    visit("languageLabel", s.languageLabel);
    visit("launchAtLoginLabel", s.launchAtLoginLabel);
    visit("launchAtLoginApprovalHint", s.launchAtLoginApprovalHint);
    visit("openLoginItemsButton", s.openLoginItemsButton);
    visit("desktopClockLabel", s.desktopClockLabel);
    visit("qualityLabel", s.qualityLabel);
    visit("qualityUltra4K", s.qualityUltra4K);
    visit("qualityBalanced", s.qualityBalanced);
    visit("qualityEco", s.qualityEco);
    visit("qualitySoftwareRendering", s.qualitySoftwareRendering);
    visit("batteryPolicyLabel", s.batteryPolicyLabel);
    visit("batteryKeepFull", s.batteryKeepFull);
    visit("batteryAutoEco", s.batteryAutoEco);
    visit("batteryEcoAndMute", s.batteryEcoAndMute);
    visit("preventSleepLabel", s.preventSleepLabel);
    visit("sleepSystemDefault", s.sleepSystemDefault);
    visit("sleepDuringSaver", s.sleepDuringSaver);
    visit("sleepAlwaysAwake", s.sleepAlwaysAwake);
    visit("saverGroupTitle", s.saverGroupTitle);
    visit("saverAutoStartLabel", s.saverAutoStartLabel);
    visit("saverIdleNever", s.saverIdleNever);
    visit("saverTargetDisplayLabel", s.saverTargetDisplayLabel);
    visit("saverAllDisplays", s.saverAllDisplays);
    visit("saverMouseBehaviorLabel", s.saverMouseBehaviorLabel);
    visit("saverExitOnMoveOrClick", s.saverExitOnMoveOrClick);
    visit("saverAllowWaterTouch", s.saverAllowWaterTouch);
    visit("saverSoundOnlyTitle", s.saverSoundOnlyTitle);
    visit("saverSoundOnlySubtitle", s.saverSoundOnlySubtitle);
    visit("aboutMASGroupTitle", s.aboutMASGroupTitle);
    visit("aboutDirectGroupTitle", s.aboutDirectGroupTitle);
    visit("logsFolderButton", s.logsFolderButton);
    visit("checkUpdatesButton", s.checkUpdatesButton);
    visit("autoCheckUpdatesLabel", s.autoCheckUpdatesLabel);
    visit("crashReportTitle", s.crashReportTitle);
    visit("crashReportSubtitle", s.crashReportSubtitle);
    visit("gnomeExtensionLabel", s.gnomeExtensionLabel);
    visit("gnomeExtensionHint", s.gnomeExtensionHint);
}

void visitLists(const SettingsStrings&, const LocaleListVisitor&) {}

} // namespace app_locale
