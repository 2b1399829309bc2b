#include "shared/localization/AppLocaleStrings+Menu.h"

#include "shared/localization/LocaleFormat.h"

namespace app_locale {
namespace {

std::string focusClock(std::string_view lead, std::int64_t minutes, std::int64_t seconds) {
    return concat({lead, "(", twoDigits(minutes), ":", twoDigits(seconds), ")"});
}

constexpr MenuStrings kEnglish{
    .quitApp = "Quit Nimbrel",
    .editUndo = "Undo",
    .editRedo = "Redo",
    .editCut = "Cut",
    .editCopy = "Copy",
    .editPaste = "Paste",
    .editSelectAll = "Select All",
    .windowClose = "Close Window",
    .windowMinimize = "Minimize",
    .windowZoom = "Maximize",
    .openStudio = "Open Nimbrel Studio…",
    .switchTheme = "Switch Wallpaper Theme",
    .focusStart25 = "Start 25-Min Pomodoro",
    .focusStart50 = "Start 50-Min Deep Work",
    .focusStop = "Stop Focus Timer",
    .focusIdleTitle = "Focus Timer (Pomodoro)",
    .focusRunningTitle = [](std::int64_t m,
                            std::int64_t s) { return focusClock("Focus Timer Active ", m, s); },
    .startSaverNow = "Start Screen Saver Now",
    .muteSound = "Mute Sound",
    .pause = "Pause",
    .launchAtLogin = "Open at Login",
    .checkUpdates = "Check for Updates…",
    .panoramaFallbackTitle = "Extended Panorama Scene",
    .primaryFallbackTitle = "Main Scene",
    .panoramaSyncedOption =
        [](std::string_view label) {
            return concat({label, " (Panorama · Linked Pond)"});
        },
    .primarySyncedOption =
        [](std::string_view label) {
            return concat({label, " (Main Scene · Linked Pond)"});
        },
    .pickCustomPhoto = "Choose Custom Photo…",
    .photoPondToggle = "Enable Water Ripples & Koi on Photo",
    .flipThisDisplay = "Flip Wallpaper Horizontally on This Display",
    .flipSingleDisplay = "Flip Wallpaper Horizontally",
    .thisDisplayOnlyPrefix =
        [](std::string_view title) {
            return concat({"This Display Only: ", title});
        },
    .displayBackdropHeader =
        [](bool isMain, std::string_view name) {
            return concat({isMain ? "Main Display" : "Secondary Display", ": ", name});
        },
    .importThemePack = "+ Add Theme Pack (.nimpack / Folder)…",
    .openThemesFolder = "Open Themes Folder",
    .displayFallbackName =
        [](std::int64_t n) {
            return concat({"Display ", Decimal(n)});
        },
};

constexpr MenuStrings kKorean{
    .quitApp = "Nimbrel 종료",
    .editUndo = "실행 취소",
    .editRedo = "다시 실행",
    .editCut = "잘라내기",
    .editCopy = "복사",
    .editPaste = "붙여넣기",
    .editSelectAll = "모두 선택",
    .windowClose = "창 닫기",
    .windowMinimize = "최소화",
    .windowZoom = "최대화",
    .openStudio = "Nimbrel 스튜디오 열기…",
    .switchTheme = "배경화면 테마 변경",
    .focusStart25 = "25분 뽀모도로 시작",
    .focusStart50 = "50분 딥 워크 시작",
    .focusStop = "집중 타이머 중지",
    .focusIdleTitle = "집중 타이머 (뽀모도로)",
    .focusRunningTitle = [](std::int64_t m,
                            std::int64_t s) { return focusClock("집중 타이머 작동 중 ", m, s); },
    .startSaverNow = "지금 화면 보호기 시작",
    .muteSound = "소리 끄기",
    .pause = "일시 정지",
    .launchAtLogin = "로그인 시 열기",
    .checkUpdates = "업데이트 확인…",
    .panoramaFallbackTitle = "확장 파노라마 장면",
    .primaryFallbackTitle = "테마 주 장면",
    .panoramaSyncedOption =
        [](std::string_view label) {
            return concat({label, " (파노라마 · 연못 연동)"});
        },
    .primarySyncedOption =
        [](std::string_view label) {
            return concat({label, " (주 장면 · 연못 연동)"});
        },
    .pickCustomPhoto = "내 사진 선택…",
    .photoPondToggle = "사진에 물결과 비단잉어 효과 켜기",
    .flipThisDisplay = "이 모니터에서 배경화면 좌우 반전",
    .flipSingleDisplay = "배경화면 좌우 반전",
    .thisDisplayOnlyPrefix =
        [](std::string_view title) {
            return concat({"이 모니터만: ", title});
        },
    .displayBackdropHeader =
        [](bool isMain, std::string_view name) {
            return concat({isMain ? "주 모니터" : "보조 모니터", " 배경: ", name});
        },
    .importThemePack = "+ 테마 팩(.nimpack / 폴더) 추가…",
    .openThemesFolder = "테마 폴더 열기",
    .displayFallbackName =
        [](std::int64_t n) {
            return concat({"모니터 ", Decimal(n)});
        },
};

constexpr MenuStrings kJapanese{
    .quitApp = "Nimbrel を終了",
    .editUndo = "元に戻す",
    .editRedo = "やり直す",
    .editCut = "切り取り",
    .editCopy = "コピー",
    .editPaste = "貼り付け",
    .editSelectAll = "すべて選択",
    .windowClose = "ウィンドウを閉じる",
    .windowMinimize = "最小化",
    .windowZoom = "最大化",
    .openStudio = "Nimbrel スタジオを開く…",
    .switchTheme = "壁紙テーマを切り替え",
    .focusStart25 = "25分ポモドーロを開始",
    .focusStart50 = "50分ディープワークを開始",
    .focusStop = "集中タイマーを停止",
    .focusIdleTitle = "集中タイマー（ポモドーロ）",
    .focusRunningTitle = [](std::int64_t m,
                            std::int64_t s) { return focusClock("集中タイマー実行中 ", m, s); },
    .startSaverNow = "今すぐスクリーンセーバーを開始",
    .muteSound = "サウンドを消音",
    .pause = "一時停止",
    .launchAtLogin = "ログイン時に開く",
    .checkUpdates = "アップデートを確認…",
    .panoramaFallbackTitle = "拡張パノラマシーン",
    .primaryFallbackTitle = "テーマのメインシーン",
    .panoramaSyncedOption =
        [](std::string_view label) {
            return concat({label, "（パノラマ・池連動）"});
        },
    .primarySyncedOption =
        [](std::string_view label) {
            return concat({label, "（メインシーン・池連動）"});
        },
    .pickCustomPhoto = "自分の写真を選択…",
    .photoPondToggle = "写真に波紋と錦鯉を表示",
    .flipThisDisplay = "このディスプレイで壁紙を左右反転",
    .flipSingleDisplay = "壁紙を左右反転",
    .thisDisplayOnlyPrefix =
        [](std::string_view title) {
            return concat({"このディスプレイのみ：", title});
        },
    .displayBackdropHeader =
        [](bool isMain, std::string_view name) {
            return concat({isMain ? "メインディスプレイ" : "サブディスプレイ", "：", name});
        },
    .importThemePack = "+ テーマパック (.nimpack / フォルダ) を追加…",
    .openThemesFolder = "テーマフォルダを開く",
    .displayFallbackName =
        [](std::int64_t n) {
            return concat({"ディスプレイ ", Decimal(n)});
        },
};

constexpr MenuStrings kSimplifiedChinese{
    .quitApp = "退出 Nimbrel",
    .editUndo = "撤销",
    .editRedo = "重做",
    .editCut = "剪切",
    .editCopy = "复制",
    .editPaste = "粘贴",
    .editSelectAll = "全选",
    .windowClose = "关闭窗口",
    .windowMinimize = "最小化",
    .windowZoom = "最大化",
    .openStudio = "打开 Nimbrel Studio…",
    .switchTheme = "切换壁纸主题",
    .focusStart25 = "开始 25 分钟番茄钟",
    .focusStart50 = "开始 50 分钟深度工作",
    .focusStop = "停止专注计时",
    .focusIdleTitle = "专注计时（番茄钟）",
    .focusRunningTitle = [](std::int64_t m, std::int64_t s) { return focusClock("专注计时进行中 ", m, s); },
    .startSaverNow = "立即启动屏幕保护程序",
    .muteSound = "静音",
    .pause = "暂停",
    .launchAtLogin = "登录时启动",
    .checkUpdates = "检查更新…",
    .panoramaFallbackTitle = "扩展全景场景",
    .primaryFallbackTitle = "主场景",
    .panoramaSyncedOption =
        [](std::string_view label) {
            return concat({label, "（全景 · 池塘联动）"});
        },
    .primarySyncedOption =
        [](std::string_view label) {
            return concat({label, "（主场景 · 池塘联动）"});
        },
    .pickCustomPhoto = "选择自定义照片…",
    .photoPondToggle = "在照片上启用水波与锦鲤",
    .flipThisDisplay = "在此显示器上水平翻转壁纸",
    .flipSingleDisplay = "水平翻转壁纸",
    .thisDisplayOnlyPrefix =
        [](std::string_view title) {
            return concat({"仅此显示器：", title});
        },
    .displayBackdropHeader =
        [](bool isMain, std::string_view name) {
            return concat({isMain ? "主显示器" : "副显示器", "：", name});
        },
    .importThemePack = "+ 添加主题包（.nimpack / 文件夹）…",
    .openThemesFolder = "打开主题文件夹",
    .displayFallbackName =
        [](std::int64_t n) {
            return concat({"显示器 ", Decimal(n)});
        },
};

constexpr MenuStrings kTraditionalChinese{
    .quitApp = "結束 Nimbrel",
    .editUndo = "復原",
    .editRedo = "重做",
    .editCut = "剪下",
    .editCopy = "複製",
    .editPaste = "貼上",
    .editSelectAll = "全選",
    .windowClose = "關閉視窗",
    .windowMinimize = "最小化",
    .windowZoom = "最大化",
    .openStudio = "開啟 Nimbrel Studio…",
    .switchTheme = "切換桌布主題",
    .focusStart25 = "開始 25 分鐘番茄鐘",
    .focusStart50 = "開始 50 分鐘深度工作",
    .focusStop = "停止專注計時",
    .focusIdleTitle = "專注計時（番茄鐘）",
    .focusRunningTitle = [](std::int64_t m, std::int64_t s) { return focusClock("專注計時中 ", m, s); },
    .startSaverNow = "立即啟動螢幕保護程式",
    .muteSound = "靜音",
    .pause = "暫停",
    .launchAtLogin = "登入時開啟",
    .checkUpdates = "檢查更新…",
    .panoramaFallbackTitle = "延伸全景場景",
    .primaryFallbackTitle = "主場景",
    .panoramaSyncedOption =
        [](std::string_view label) {
            return concat({label, "（全景 · 池塘連動）"});
        },
    .primarySyncedOption =
        [](std::string_view label) {
            return concat({label, "（主場景 · 池塘連動）"});
        },
    .pickCustomPhoto = "選擇自訂照片…",
    .photoPondToggle = "在照片上啟用水波與錦鯉",
    .flipThisDisplay = "在此顯示器上水平翻轉桌布",
    .flipSingleDisplay = "水平翻轉桌布",
    .thisDisplayOnlyPrefix =
        [](std::string_view title) {
            return concat({"僅此顯示器：", title});
        },
    .displayBackdropHeader =
        [](bool isMain, std::string_view name) {
            return concat({isMain ? "主顯示器" : "輔助顯示器", "：", name});
        },
    .importThemePack = "+ 加入主題包（.nimpack / 資料夾）…",
    .openThemesFolder = "開啟主題資料夾",
    .displayFallbackName =
        [](std::int64_t n) {
            return concat({"顯示器 ", Decimal(n)});
        },
};

constexpr MenuStrings kGerman{
    .quitApp = "Nimbrel beenden",
    .editUndo = "Rückgängig",
    .editRedo = "Wiederholen",
    .editCut = "Ausschneiden",
    .editCopy = "Kopieren",
    .editPaste = "Einfügen",
    .editSelectAll = "Alles auswählen",
    .windowClose = "Fenster schließen",
    .windowMinimize = "Minimieren",
    .windowZoom = "Maximieren",
    .openStudio = "Nimbrel Studio öffnen…",
    .switchTheme = "Hintergrundthema wechseln",
    .focusStart25 = "25-Min-Pomodoro starten",
    .focusStart50 = "50-Min-Fokusarbeit starten",
    .focusStop = "Fokus-Timer stoppen",
    .focusIdleTitle = "Fokus-Timer (Pomodoro)",
    .focusRunningTitle = [](std::int64_t m,
                            std::int64_t s) { return focusClock("Fokus-Timer aktiv ", m, s); },
    .startSaverNow = "Bildschirmschoner jetzt starten",
    .muteSound = "Ton stummschalten",
    .pause = "Pause",
    .launchAtLogin = "Beim Anmelden starten",
    .checkUpdates = "Nach Updates suchen…",
    .panoramaFallbackTitle = "Erweiterte Panoramaszene",
    .primaryFallbackTitle = "Hauptszene des Themas",
    .panoramaSyncedOption =
        [](std::string_view label) {
            return concat({label, " (Panorama · Teich gekoppelt)"});
        },
    .primarySyncedOption =
        [](std::string_view label) {
            return concat({label, " (Hauptszene · Teich gekoppelt)"});
        },
    .pickCustomPhoto = "Eigenes Foto auswählen…",
    .photoPondToggle = "Wellen & Koi auf dem Foto aktivieren",
    .flipThisDisplay = "Hintergrund auf diesem Display horizontal spiegeln",
    .flipSingleDisplay = "Hintergrund horizontal spiegeln",
    .thisDisplayOnlyPrefix =
        [](std::string_view title) {
            return concat({"Nur dieses Display: ", title});
        },
    .displayBackdropHeader =
        [](bool isMain, std::string_view name) {
            return concat({isMain ? "Hauptdisplay" : "Zweitdisplay", ": ", name});
        },
    .importThemePack = "+ Themenpaket (.nimpack / Ordner) hinzufügen…",
    .openThemesFolder = "Themenordner öffnen",
    .displayFallbackName =
        [](std::int64_t n) {
            return concat({"Display ", Decimal(n)});
        },
};

constexpr MenuStrings kFrench{
    .quitApp = "Quitter Nimbrel",
    .editUndo = "Annuler",
    .editRedo = "Rétablir",
    .editCut = "Couper",
    .editCopy = "Copier",
    .editPaste = "Coller",
    .editSelectAll = "Tout sélectionner",
    .windowClose = "Fermer la fenêtre",
    .windowMinimize = "Réduire",
    .windowZoom = "Maximiser",
    .openStudio = "Ouvrir Nimbrel Studio…",
    .switchTheme = "Changer de thème de fond d’écran",
    .focusStart25 = "Lancer un Pomodoro de 25 min",
    .focusStart50 = "Lancer 50 min de travail profond",
    .focusStop = "Arrêter le minuteur de concentration",
    .focusIdleTitle = "Minuteur de concentration (Pomodoro)",
    .focusRunningTitle = [](std::int64_t m,
                            std::int64_t s) { return focusClock("Concentration en cours ", m, s); },
    .startSaverNow = "Lancer l’économiseur d’écran maintenant",
    .muteSound = "Couper le son",
    .pause = "Pause",
    .launchAtLogin = "Lancer à l’ouverture de session",
    .checkUpdates = "Rechercher des mises à jour…",
    .panoramaFallbackTitle = "Scène panoramique étendue",
    .primaryFallbackTitle = "Scène principale du thème",
    .panoramaSyncedOption =
        [](std::string_view label) {
            return concat({label, " (Panorama · Bassin lié)"});
        },
    .primarySyncedOption =
        [](std::string_view label) {
            return concat({label, " (Scène principale · Bassin lié)"});
        },
    .pickCustomPhoto = "Choisir une photo personnelle…",
    .photoPondToggle = "Activer les ondulations et les koïs sur la photo",
    .flipThisDisplay = "Inverser le fond d’écran horizontalement sur cet écran",
    .flipSingleDisplay = "Inverser le fond d’écran horizontalement",
    .thisDisplayOnlyPrefix =
        [](std::string_view title) {
            return concat({"Cet écran uniquement : ", title});
        },
    .displayBackdropHeader =
        [](bool isMain, std::string_view name) {
            return concat({isMain ? "Écran principal" : "Écran secondaire", " : ", name});
        },
    .importThemePack = "+ Ajouter un pack de thème (.nimpack / dossier)…",
    .openThemesFolder = "Ouvrir le dossier des thèmes",
    .displayFallbackName =
        [](std::int64_t n) {
            return concat({"Écran ", Decimal(n)});
        },
};

constexpr MenuStrings kSpanish{
    .quitApp = "Salir de Nimbrel",
    .editUndo = "Deshacer",
    .editRedo = "Rehacer",
    .editCut = "Cortar",
    .editCopy = "Copiar",
    .editPaste = "Pegar",
    .editSelectAll = "Seleccionar todo",
    .windowClose = "Cerrar ventana",
    .windowMinimize = "Minimizar",
    .windowZoom = "Maximizar",
    .openStudio = "Abrir Nimbrel Studio…",
    .switchTheme = "Cambiar tema del fondo de pantalla",
    .focusStart25 = "Iniciar Pomodoro de 25 min",
    .focusStart50 = "Iniciar 50 min de trabajo profundo",
    .focusStop = "Detener temporizador de concentración",
    .focusIdleTitle = "Temporizador de concentración (Pomodoro)",
    .focusRunningTitle = [](std::int64_t m,
                            std::int64_t s) { return focusClock("Concentración activa ", m, s); },
    .startSaverNow = "Iniciar salvapantallas ahora",
    .muteSound = "Silenciar sonido",
    .pause = "Pausa",
    .launchAtLogin = "Abrir al iniciar sesión",
    .checkUpdates = "Buscar actualizaciones…",
    .panoramaFallbackTitle = "Escena panorámica extendida",
    .primaryFallbackTitle = "Escena principal del tema",
    .panoramaSyncedOption =
        [](std::string_view label) {
            return concat({label, " (Panorámica · Estanque conectado)"});
        },
    .primarySyncedOption =
        [](std::string_view label) {
            return concat({label, " (Escena principal · Estanque conectado)"});
        },
    .pickCustomPhoto = "Elegir foto personalizada…",
    .photoPondToggle = "Activar ondas y kois en la foto",
    .flipThisDisplay = "Voltear el fondo horizontalmente en esta pantalla",
    .flipSingleDisplay = "Voltear el fondo horizontalmente",
    .thisDisplayOnlyPrefix =
        [](std::string_view title) {
            return concat({"Solo esta pantalla: ", title});
        },
    .displayBackdropHeader =
        [](bool isMain, std::string_view name) {
            return concat({isMain ? "Pantalla principal" : "Pantalla secundaria", ": ", name});
        },
    .importThemePack = "+ Añadir paquete de tema (.nimpack / carpeta)…",
    .openThemesFolder = "Abrir carpeta de temas",
    .displayFallbackName =
        [](std::int64_t n) {
            return concat({"Pantalla ", Decimal(n)});
        },
};

constexpr MenuStrings kBrazilianPortuguese{
    .quitApp = "Sair do Nimbrel",
    .editUndo = "Desfazer",
    .editRedo = "Refazer",
    .editCut = "Recortar",
    .editCopy = "Copiar",
    .editPaste = "Colar",
    .editSelectAll = "Selecionar tudo",
    .windowClose = "Fechar janela",
    .windowMinimize = "Minimizar",
    .windowZoom = "Maximizar",
    .openStudio = "Abrir Nimbrel Studio…",
    .switchTheme = "Trocar tema do papel de parede",
    .focusStart25 = "Iniciar Pomodoro de 25 min",
    .focusStart50 = "Iniciar 50 min de foco profundo",
    .focusStop = "Parar temporizador de foco",
    .focusIdleTitle = "Temporizador de foco (Pomodoro)",
    .focusRunningTitle = [](std::int64_t m,
                            std::int64_t s) { return focusClock("Foco em andamento ", m, s); },
    .startSaverNow = "Iniciar protetor de tela agora",
    .muteSound = "Silenciar som",
    .pause = "Pausar",
    .launchAtLogin = "Abrir no início da sessão",
    .checkUpdates = "Verificar atualizações…",
    .panoramaFallbackTitle = "Cena panorâmica estendida",
    .primaryFallbackTitle = "Cena principal do tema",
    .panoramaSyncedOption =
        [](std::string_view label) {
            return concat({label, " (panorama · lago vinculado)"});
        },
    .primarySyncedOption =
        [](std::string_view label) {
            return concat({label, " (cena principal · lago vinculado)"});
        },
    .pickCustomPhoto = "Escolher minha foto…",
    .photoPondToggle = "Ativar ondas e carpas na foto",
    .flipThisDisplay = "Espelhar papel de parede horizontalmente nesta tela",
    .flipSingleDisplay = "Espelhar papel de parede horizontalmente",
    .thisDisplayOnlyPrefix =
        [](std::string_view title) {
            return concat({"Somente nesta tela: ", title});
        },
    .displayBackdropHeader =
        [](bool isMain, std::string_view name) {
            return concat({isMain ? "Tela principal" : "Tela secundária", ": ", name});
        },
    .importThemePack = "+ Adicionar pacote de tema (.nimpack / pasta)…",
    .openThemesFolder = "Abrir pasta de temas",
    .displayFallbackName =
        [](std::int64_t n) {
            return concat({"Tela ", Decimal(n)});
        },
};

constexpr MenuStrings kItalian{
    .quitApp = "Esci da Nimbrel",
    .editUndo = "Annulla",
    .editRedo = "Ripeti",
    .editCut = "Taglia",
    .editCopy = "Copia",
    .editPaste = "Incolla",
    .editSelectAll = "Seleziona tutto",
    .windowClose = "Chiudi finestra",
    .windowMinimize = "Riduci a icona",
    .windowZoom = "Massimizza",
    .openStudio = "Apri Nimbrel Studio…",
    .switchTheme = "Cambia tema dello sfondo",
    .focusStart25 = "Avvia Pomodoro da 25 min",
    .focusStart50 = "Avvia 50 min di lavoro profondo",
    .focusStop = "Interrompi timer di concentrazione",
    .focusIdleTitle = "Timer di concentrazione (Pomodoro)",
    .focusRunningTitle = [](std::int64_t m,
                            std::int64_t s) { return focusClock("Concentrazione attiva ", m, s); },
    .startSaverNow = "Avvia salvaschermo ora",
    .muteSound = "Disattiva audio",
    .pause = "Pausa",
    .launchAtLogin = "Avvia all’accesso",
    .checkUpdates = "Verifica aggiornamenti…",
    .panoramaFallbackTitle = "Scena panoramica estesa",
    .primaryFallbackTitle = "Scena principale del tema",
    .panoramaSyncedOption =
        [](std::string_view label) {
            return concat({label, " (Panorama · Laghetto condiviso)"});
        },
    .primarySyncedOption =
        [](std::string_view label) {
            return concat({label, " (Scena principale · Laghetto condiviso)"});
        },
    .pickCustomPhoto = "Scegli foto personale…",
    .photoPondToggle = "Attiva increspature e koi sulla foto",
    .flipThisDisplay = "Rifletti lo sfondo orizzontalmente su questo schermo",
    .flipSingleDisplay = "Rifletti lo sfondo orizzontalmente",
    .thisDisplayOnlyPrefix =
        [](std::string_view title) {
            return concat({"Solo questo schermo: ", title});
        },
    .displayBackdropHeader =
        [](bool isMain, std::string_view name) {
            return concat({isMain ? "Schermo principale" : "Schermo secondario", ": ", name});
        },
    .importThemePack = "+ Aggiungi pacchetto tema (.nimpack / cartella)…",
    .openThemesFolder = "Apri cartella temi",
    .displayFallbackName =
        [](std::int64_t n) {
            return concat({"Schermo ", Decimal(n)});
        },
};

} // namespace

MenuStrings makeMenuStrings(AppLanguage language) {
    return tableForLanguage(language, kEnglish, kKorean, kJapanese, kSimplifiedChinese, kTraditionalChinese,
                            kGerman, kFrench, kSpanish, kBrazilianPortuguese, kItalian);
}

void visitTexts(const MenuStrings& s, const LocaleTextVisitor& visit) {
    visit("quitApp", s.quitApp);
    visit("editUndo", s.editUndo);
    visit("editRedo", s.editRedo);
    visit("editCut", s.editCut);
    visit("editCopy", s.editCopy);
    visit("editPaste", s.editPaste);
    visit("editSelectAll", s.editSelectAll);
    visit("windowClose", s.windowClose);
    visit("windowMinimize", s.windowMinimize);
    visit("windowZoom", s.windowZoom);
    visit("openStudio", s.openStudio);
    visit("switchTheme", s.switchTheme);
    visit("focusStart25", s.focusStart25);
    visit("focusStart50", s.focusStart50);
    visit("focusStop", s.focusStop);
    visit("focusIdleTitle", s.focusIdleTitle);
    visit("startSaverNow", s.startSaverNow);
    visit("muteSound", s.muteSound);
    visit("pause", s.pause);
    visit("launchAtLogin", s.launchAtLogin);
    visit("checkUpdates", s.checkUpdates);
    visit("panoramaFallbackTitle", s.panoramaFallbackTitle);
    visit("primaryFallbackTitle", s.primaryFallbackTitle);
    visit("pickCustomPhoto", s.pickCustomPhoto);
    visit("photoPondToggle", s.photoPondToggle);
    visit("flipThisDisplay", s.flipThisDisplay);
    visit("flipSingleDisplay", s.flipSingleDisplay);
    visit("importThemePack", s.importThemePack);
    visit("openThemesFolder", s.openThemesFolder);
}

void visitLists(const MenuStrings&, const LocaleListVisitor&) {}

} // namespace app_locale
