#include "shared/localization/AppLocaleStrings+Toast.h"

#include "shared/localization/LocaleFormat.h"

namespace app_locale {
namespace {

using S = std::string_view;

constexpr ToastAndPanelStrings kEnglish{
    .firstLaunchMenuBarHint =
        "Open Nimbrel Studio anytime from the moonlit lake icon in your panel’s tray area",
    .focusStarted =
        [](std::int64_t m) {
            return concat({Count(AppLanguage::en, m), "-minute focus timer started"});
        },
    .focusCompleted = "Focus session complete · Take a moment to rest your eyes",
    .saverSoundOn = "Sound On (Press M to Mute)",
    .saverSoundMuted = "Sound Muted (Press M to Unmute)",
    .looperRecordStart = "Recording a droplet loop · Click the lake on your desktop",
    .looperPresetWaltz = "Playing Lakeside Droplet Waltz Loop",
    .looperPresetRain = "Playing Sunshower Kalimba Rhythm Loop",
    .appliedSceneToMonitor =
        [](S display, S scene) {
            return concat({"Applied “", scene, "” to ", display, "."});
        },
    .flippedMonitor =
        [](S display) {
            return concat({"Flipped wallpaper horizontally on ", display, "."});
        },
    .unflippedMonitor =
        [](S display) {
            return concat({"Restored original orientation on ", display, "."});
        },
    .restoredPanorama = "Restored the default main & extended panorama layout.",
    .changedMonitorScene =
        [](S display) {
            return concat({"Updated scene on ", display, "."});
        },
    .changedMonitorTheme =
        [](S display) {
            return concat({"Updated theme on ", display, "."});
        },
    .swappedMonitors = "Swapped wallpapers between displays.",
    .appliedPhotoToAllMonitors = "Applied this photo across all connected displays.",
    .appliedPhotoToMonitor = "Photo applied. Choose an interactive effect style below.",
    .themeAdded =
        [](S name) {
            return concat({"Added the theme “", name, "”."});
        },
    .actionTriggered =
        [](S action) {
            return concat({"Triggered “", action, "”"});
        },
    .defaultsRestored = "Restored default settings.",
    .pondFed = "Fed the koi pond.",
    .testSoundPlayed = "Played test sound.",
    .pondSummoned = "Summoned to the center of the pond.",
    .panelSelectPhotoForDisplay = "Select a Photo for This Display",
    .panelSelectMusicOrMidi = "Select Background Music or MIDI Files",
    .panelSelectSoundFont = "Select MIDI SoundFont (.sf2 / .dls)",
    .panelSelectThemePack = "Select Nimbrel Theme Pack (.nimpack / .zip) or Folder",
    .panelFilterMusic = "Music and MIDI",
    .panelFilterImages = "Images",
    .panelFilterThemePacks = "Nimbrel theme packs",
    .panelFilterSoundFonts = "Sound fonts",
};

constexpr ToastAndPanelStrings kKorean{
    .firstLaunchMenuBarHint =
        "패널 트레이 영역의 달빛 호수 아이콘에서 언제든 Nimbrel 스튜디오를 열 수 있습니다",
    .focusStarted =
        [](std::int64_t m) {
            return concat({Count(AppLanguage::ko, m), "분 집중 타이머가 시작되었습니다"});
        },
    .focusCompleted = "집중 시간이 완료되었습니다 · 잠시 눈을 쉬어보세요",
    .saverSoundOn = "사운드 켜짐 (M 키로 음소거)",
    .saverSoundMuted = "사운드 음소거됨 (M 키로 켜기)",
    .looperRecordStart = "물방울 루프 녹음 시작 · 바탕화면 호수를 클릭해보세요",
    .looperPresetWaltz = "호숫가 물방울 왈츠 루프 재생 중",
    .looperPresetRain = "여우비 칼림바 리듬 루프 재생 중",
    .appliedSceneToMonitor =
        [](S display, S scene) {
            return concat({"‘", display, "’에 ‘", scene, "’ 장면을 적용했습니다."});
        },
    .flippedMonitor =
        [](S display) {
            return concat({"‘", display, "’ 배경을 좌우 반전했습니다."});
        },
    .unflippedMonitor =
        [](S display) {
            return concat({"‘", display, "’ 좌우 반전을 해제했습니다."});
        },
    .restoredPanorama = "주 모니터와 확장 모니터를 기본 파노라마 배치로 되돌렸습니다.",
    .changedMonitorScene =
        [](S display) {
            return concat({"‘", display, "’ 배경 장면을 변경했습니다."});
        },
    .changedMonitorTheme =
        [](S display) {
            return concat({"‘", display, "’ 배경 테마를 변경했습니다."});
        },
    .swappedMonitors = "모니터 간 배경을 서로 바꿨습니다.",
    .appliedPhotoToAllMonitors = "연결된 모든 모니터에 이 사진을 적용했습니다.",
    .appliedPhotoToMonitor = "사진을 적용했습니다. 아래에서 인터랙티브 효과 스타일을 선택하세요.",
    .themeAdded =
        [](S name) {
            return concat({"테마 “", name, "”을(를) 추가했습니다."});
        },
    .actionTriggered =
        [](S action) {
            return concat({"‘", action, "’ 실행"});
        },
    .defaultsRestored = "기본 설정으로 복원했습니다.",
    .pondFed = "비단잉어 연못에 먹이를 주었습니다.",
    .testSoundPlayed = "테스트 사운드를 재생했습니다.",
    .pondSummoned = "연못 중앙으로 불러 모았습니다.",
    .panelSelectPhotoForDisplay = "이 모니터에 사용할 사진 선택",
    .panelSelectMusicOrMidi = "배경 음악 또는 MIDI 파일 선택",
    .panelSelectSoundFont = "MIDI 사운드폰트 (.sf2 / .dls) 선택",
    .panelSelectThemePack = "Nimbrel 테마 팩(.nimpack / .zip) 또는 테마 폴더 선택",
    .panelFilterMusic = "음악 및 MIDI",
    .panelFilterImages = "이미지",
    .panelFilterThemePacks = "Nimbrel 테마 팩",
    .panelFilterSoundFonts = "사운드폰트",
};

constexpr ToastAndPanelStrings kJapanese{
    .firstLaunchMenuBarHint =
        "パネルのトレイ領域にある月光の湖アイコンから、いつでも Nimbrel スタジオを開けます",
    .focusStarted =
        [](std::int64_t m) {
            return concat({Count(AppLanguage::ja, m), "分の集中タイマーを開始しました"});
        },
    .focusCompleted = "集中時間が終了しました。少し目を休めましょう",
    .saverSoundOn = "サウンド：オン（M キーで消音）",
    .saverSoundMuted = "消音中（M キーで解除）",
    .looperRecordStart = "水滴ループの録音を開始しました。デスクトップの湖面をクリックしてください",
    .looperPresetWaltz = "湖畔の水滴ワルツループを再生中",
    .looperPresetRain = "天気雨のカリンバリズムループを再生中",
    .appliedSceneToMonitor =
        [](S display, S scene) {
            return concat({"「", display, "」に「", scene, "」を適用しました。"});
        },
    .flippedMonitor =
        [](S display) {
            return concat({"「", display, "」の壁紙を左右反転しました。"});
        },
    .unflippedMonitor =
        [](S display) {
            return concat({"「", display, "」の左右反転を解除しました。"});
        },
    .restoredPanorama = "メインと拡張ディスプレイのパノラマ配置を標準に戻しました。",
    .changedMonitorScene =
        [](S display) {
            return concat({"「", display, "」のシーンを変更しました。"});
        },
    .changedMonitorTheme =
        [](S display) {
            return concat({"「", display, "」のテーマを変更しました。"});
        },
    .swappedMonitors = "ディスプレイ間で壁紙を入れ替えました。",
    .appliedPhotoToAllMonitors = "接続中のすべてのディスプレイにこの写真を適用しました。",
    .appliedPhotoToMonitor = "写真を適用しました。下のインタラクティブ効果のスタイルを選んでください。",
    .themeAdded =
        [](S name) {
            return concat({"テーマ「", name, "」を追加しました。"});
        },
    .actionTriggered =
        [](S action) {
            return concat({"「", action, "」を実行しました"});
        },
    .defaultsRestored = "初期設定に戻しました。",
    .pondFed = "錦鯉の池に餌をあげました。",
    .testSoundPlayed = "テストサウンドを再生しました。",
    .pondSummoned = "池の中央に呼び寄せました。",
    .panelSelectPhotoForDisplay = "このディスプレイの写真を選択",
    .panelSelectMusicOrMidi = "BGM または MIDI ファイルを選択",
    .panelSelectSoundFont = "MIDI サウンドフォント (.sf2 / .dls) を選択",
    .panelSelectThemePack = "Nimbrel テーマパック (.nimpack / .zip) またはテーマフォルダを選択",
    .panelFilterMusic = "音楽と MIDI",
    .panelFilterImages = "画像",
    .panelFilterThemePacks = "Nimbrel テーマパック",
    .panelFilterSoundFonts = "サウンドフォント",
};

constexpr ToastAndPanelStrings kSimplifiedChinese{
    .firstLaunchMenuBarHint = "随时点击面板托盘区的月光湖图标，即可打开 Nimbrel Studio",
    .focusStarted =
        [](std::int64_t m) {
            return concat({"已开启 ", Count(AppLanguage::zhHans, m), " 分钟专注计时"});
        },
    .focusCompleted = "专注时段已完成 · 不妨远眺片刻，放松双眼",
    .saverSoundOn = "声音已开启（按 M 键静音）",
    .saverSoundMuted = "已静音（按 M 键恢复声音）",
    .looperRecordStart = "水滴循环录制已开始 · 请点击桌面湖面弹奏",
    .looperPresetWaltz = "正在播放湖畔水滴圆舞曲循环",
    .looperPresetRain = "正在播放太阳雨卡林巴节奏循环",
    .appliedSceneToMonitor =
        [](S display, S scene) {
            return concat({"已将“", scene, "”应用至“", display, "”。"});
        },
    .flippedMonitor =
        [](S display) {
            return concat({"已水平翻转“", display, "”的壁纸。"});
        },
    .unflippedMonitor =
        [](S display) {
            return concat({"已恢复“", display, "”的原始壁纸方向。"});
        },
    .restoredPanorama = "已将主显示器与扩展显示器的全景布局恢复为默认。",
    .changedMonitorScene =
        [](S display) {
            return concat({"已切换“", display, "”的场景。"});
        },
    .changedMonitorTheme =
        [](S display) {
            return concat({"已切换“", display, "”的壁纸主题。"});
        },
    .swappedMonitors = "已交换各显示器之间的壁纸。",
    .appliedPhotoToAllMonitors = "已将此照片应用至所有已连接的显示器。",
    .appliedPhotoToMonitor = "照片已应用。请在下方选择互动效果样式。",
    .themeAdded =
        [](S name) {
            return concat({"已添加主题“", name, "”。"});
        },
    .actionTriggered =
        [](S action) {
            return concat({"已触发“", action, "”"});
        },
    .defaultsRestored = "已恢复默认设置。",
    .pondFed = "已投喂池塘里的锦鲤。",
    .testSoundPlayed = "已播放测试音效。",
    .pondSummoned = "已召唤至池塘中央。",
    .panelSelectPhotoForDisplay = "为此显示器选择照片",
    .panelSelectMusicOrMidi = "选择背景音乐或 MIDI 文件",
    .panelSelectSoundFont = "选择 MIDI 音色库（.sf2 / .dls）",
    .panelSelectThemePack = "选择 Nimbrel 主题包（.nimpack / .zip）或主题文件夹",
    .panelFilterMusic = "音乐与 MIDI",
    .panelFilterImages = "图片",
    .panelFilterThemePacks = "Nimbrel 主题包",
    .panelFilterSoundFonts = "音色库",
};

constexpr ToastAndPanelStrings kTraditionalChinese{
    .firstLaunchMenuBarHint = "隨時可從面板系統匣的月光湖畔圖示開啟 Nimbrel Studio",
    .focusStarted =
        [](std::int64_t m) {
            return concat({"已啟動 ", Count(AppLanguage::zhHant, m), " 分鐘專注計時器"});
        },
    .focusCompleted = "專注時段已完成 · 讓雙眼稍作休息吧",
    .saverSoundOn = "已開啟聲音（按 M 鍵靜音）",
    .saverSoundMuted = "已靜音（按 M 鍵開啟聲音）",
    .looperRecordStart = "水滴循環錄製開始 · 試著點按桌面湖水吧",
    .looperPresetWaltz = "正在播放湖畔水滴圓舞曲循環",
    .looperPresetRain = "正在播放太陽雨卡林巴節奏循環",
    .appliedSceneToMonitor =
        [](S display, S scene) {
            return concat({"已將「", scene, "」套用至「", display, "」。"});
        },
    .flippedMonitor =
        [](S display) {
            return concat({"已水平翻轉「", display, "」的桌布。"});
        },
    .unflippedMonitor =
        [](S display) {
            return concat({"已還原「", display, "」的原始方向。"});
        },
    .restoredPanorama = "已將主顯示器與延伸顯示器的全景配置還原為預設。",
    .changedMonitorScene =
        [](S display) {
            return concat({"已更新「", display, "」的背景場景。"});
        },
    .changedMonitorTheme =
        [](S display) {
            return concat({"已更新「", display, "」的桌布主題。"});
        },
    .swappedMonitors = "已交換各顯示器之間的桌布。",
    .appliedPhotoToAllMonitors = "已將此照片套用至所有已連接的顯示器。",
    .appliedPhotoToMonitor = "已套用照片。請在下方選擇互動效果樣式。",
    .themeAdded =
        [](S name) {
            return concat({"已加入主題「", name, "」。"});
        },
    .actionTriggered =
        [](S action) {
            return concat({"已執行「", action, "」"});
        },
    .defaultsRestored = "已還原預設設定。",
    .pondFed = "已餵食池塘裡的錦鯉。",
    .testSoundPlayed = "已播放測試音效。",
    .pondSummoned = "已召喚至池塘中央。",
    .panelSelectPhotoForDisplay = "為此顯示器選擇照片",
    .panelSelectMusicOrMidi = "選擇背景音樂或 MIDI 檔案",
    .panelSelectSoundFont = "選擇 MIDI 音色庫（.sf2 / .dls）",
    .panelSelectThemePack = "選擇 Nimbrel 主題包（.nimpack / .zip）或主題資料夾",
    .panelFilterMusic = "音樂與 MIDI",
    .panelFilterImages = "圖片",
    .panelFilterThemePacks = "Nimbrel 主題包",
    .panelFilterSoundFonts = "音色庫",
};

constexpr ToastAndPanelStrings kGerman{
    .firstLaunchMenuBarHint =
        "Nimbrel Studio lässt sich jederzeit über das Mondscheinsee-Symbol im Infobereich der Leiste öffnen",
    .focusStarted =
        [](std::int64_t m) {
            return concat({Count(AppLanguage::de, m), "-Minuten-Fokus-Timer gestartet"});
        },
    .focusCompleted = "Fokuszeit abgeschlossen · Zeit für eine kurze Augenpause",
    .saverSoundOn = "Ton ein (M zum Stummschalten)",
    .saverSoundMuted = "Ton stumm (M zum Einschalten)",
    .looperRecordStart = "Tropfen-Loop-Aufnahme läuft · Auf den See auf dem Schreibtisch klicken",
    .looperPresetWaltz = "Loop „Tropfenwalzer am Seeufer“ wird abgespielt",
    .looperPresetRain = "Kalimba-Loop „Sommerregen“ wird abgespielt",
    .appliedSceneToMonitor =
        [](S display, S scene) {
            return concat({"„", scene, "“ auf „", display, "“ angewendet."});
        },
    .flippedMonitor =
        [](S display) {
            return concat({"Hintergrund auf „", display, "“ horizontal gespiegelt."});
        },
    .unflippedMonitor =
        [](S display) {
            return concat({"Originalausrichtung auf „", display, "“ wiederhergestellt."});
        },
    .restoredPanorama = "Panorama-Anordnung von Haupt- und erweiterten Displays auf Standard zurückgesetzt.",
    .changedMonitorScene =
        [](S display) {
            return concat({"Szene auf „", display, "“ aktualisiert."});
        },
    .changedMonitorTheme =
        [](S display) {
            return concat({"Thema auf „", display, "“ aktualisiert."});
        },
    .swappedMonitors = "Hintergründe zwischen den Displays getauscht.",
    .appliedPhotoToAllMonitors = "Dieses Foto wurde auf allen verbundenen Displays angewendet.",
    .appliedPhotoToMonitor = "Foto angewendet. Unten einen interaktiven Effektstil auswählen.",
    .themeAdded =
        [](S name) {
            return concat({"Thema „", name, "“ hinzugefügt."});
        },
    .actionTriggered =
        [](S action) {
            return concat({"„", action, "“ ausgelöst"});
        },
    .defaultsRestored = "Standardeinstellungen wiederhergestellt.",
    .pondFed = "Koi gefüttert.",
    .testSoundPlayed = "Testton abgespielt.",
    .pondSummoned = "In die Teichmitte herbeigerufen.",
    .panelSelectPhotoForDisplay = "Foto für dieses Display auswählen",
    .panelSelectMusicOrMidi = "Hintergrundmusik oder MIDI-Dateien auswählen",
    .panelSelectSoundFont = "MIDI-SoundFont (.sf2 / .dls) auswählen",
    .panelSelectThemePack = "Nimbrel-Themenpaket (.nimpack / .zip) oder Ordner auswählen",
    .panelFilterMusic = "Musik und MIDI",
    .panelFilterImages = "Bilder",
    .panelFilterThemePacks = "Nimbrel-Themenpakete",
    .panelFilterSoundFonts = "Soundfonts",
};

constexpr ToastAndPanelStrings kFrench{
    .firstLaunchMenuBarHint = "Ouvrez Nimbrel Studio à tout moment depuis l’icône du lac lunaire dans la "
                              "zone de notification du panneau",
    .focusStarted =
        [](std::int64_t m) {
            return concat({"Minuteur de concentration de ", Count(AppLanguage::fr, m), " min démarré"});
        },
    .focusCompleted = "Session terminée · Prenez un instant pour reposer vos yeux",
    .saverSoundOn = "Son activé (appuyez sur M pour couper)",
    .saverSoundMuted = "Son coupé (appuyez sur M pour réactiver)",
    .looperRecordStart = "Enregistrement de boucle d’eau · Cliquez sur le lac du bureau",
    .looperPresetWaltz = "Lecture de la boucle « Valse des gouttes au bord du lac »",
    .looperPresetRain = "Lecture de la boucle rythmique au kalimba « Averse ensoleillée »",
    .appliedSceneToMonitor =
        [](S display, S scene) {
            return concat({"Scène « ", scene, " » appliquée à « ", display, " »."});
        },
    .flippedMonitor =
        [](S display) {
            return concat({"Fond d’écran inversé horizontalement sur « ", display, " »."});
        },
    .unflippedMonitor =
        [](S display) {
            return concat({"Orientation d’origine rétablie sur « ", display, " »."});
        },
    .restoredPanorama =
        "La disposition panoramique par défaut des écrans principal et étendus a été rétablie.",
    .changedMonitorScene =
        [](S display) {
            return concat({"Scène mise à jour sur « ", display, " »."});
        },
    .changedMonitorTheme =
        [](S display) {
            return concat({"Thème mis à jour sur « ", display, " »."});
        },
    .swappedMonitors = "Fonds d’écran échangés entre les écrans.",
    .appliedPhotoToAllMonitors = "Photo appliquée à tous les écrans connectés.",
    .appliedPhotoToMonitor = "Photo appliquée. Choisissez un style d’effet interactif ci-dessous.",
    .themeAdded =
        [](S name) {
            return concat({"Thème « ", name, " » ajouté."});
        },
    .actionTriggered =
        [](S action) {
            return concat({"« ", action, " » déclenché"});
        },
    .defaultsRestored = "Paramètres par défaut rétablis.",
    .pondFed = "Les koïs du bassin ont été nourris.",
    .testSoundPlayed = "Son de test joué.",
    .pondSummoned = "Koï appelé au centre du bassin.",
    .panelSelectPhotoForDisplay = "Choisir une photo pour cet écran",
    .panelSelectMusicOrMidi = "Choisir une musique de fond ou des fichiers MIDI",
    .panelSelectSoundFont = "Choisir une banque SoundFont MIDI (.sf2 / .dls)",
    .panelSelectThemePack = "Choisir un pack de thème Nimbrel (.nimpack / .zip) ou un dossier",
    .panelFilterMusic = "Musique et MIDI",
    .panelFilterImages = "Fichiers image",
    .panelFilterThemePacks = "Packs de thèmes Nimbrel",
    .panelFilterSoundFonts = "Banques de sons",
};

constexpr ToastAndPanelStrings kSpanish{
    .firstLaunchMenuBarHint =
        "Abre Nimbrel Studio cuando quieras desde el icono del lago lunar en la bandeja del panel",
    .focusStarted =
        [](std::int64_t m) {
            return concat({"Temporizador de concentración de ", Count(AppLanguage::es, m), " min iniciado"});
        },
    .focusCompleted = "Sesión de concentración completada · Descansa la vista un momento",
    .saverSoundOn = "Sonido activado (pulsa M para silenciar)",
    .saverSoundMuted = "Sonido silenciado (pulsa M para activar)",
    .looperRecordStart = "Grabando bucle de gotas · Haz clic sobre el lago del escritorio",
    .looperPresetWaltz = "Reproduciendo el bucle «Vals de gotas junto al lago»",
    .looperPresetRain = "Reproduciendo el bucle rítmico de kalimba «Lluvia con sol»",
    .appliedSceneToMonitor =
        [](S display, S scene) {
            return concat({"Se ha aplicado «", scene, "» en «", display, "»."});
        },
    .flippedMonitor =
        [](S display) {
            return concat({"Se ha volteado horizontalmente el fondo en «", display, "»."});
        },
    .unflippedMonitor =
        [](S display) {
            return concat({"Se ha restaurado la orientación original en «", display, "»."});
        },
    .restoredPanorama = "Se ha restablecido la disposición panorámica predeterminada de las pantallas "
                        "principal y extendidas.",
    .changedMonitorScene =
        [](S display) {
            return concat({"Se ha cambiado la escena en «", display, "»."});
        },
    .changedMonitorTheme =
        [](S display) {
            return concat({"Se ha cambiado el tema en «", display, "»."});
        },
    .swappedMonitors = "Se han intercambiado los fondos entre las pantallas.",
    .appliedPhotoToAllMonitors = "Se ha aplicado esta foto en todas las pantallas conectadas.",
    .appliedPhotoToMonitor = "Foto aplicada. Elige un estilo de efecto interactivo abajo.",
    .themeAdded =
        [](S name) {
            return concat({"Se añadió el tema «", name, "»."});
        },
    .actionTriggered =
        [](S action) {
            return concat({"«", action, "» activado"});
        },
    .defaultsRestored = "Se han restaurado los ajustes predeterminados.",
    .pondFed = "Se ha dado de comer a los kois del estanque.",
    .testSoundPlayed = "Se ha reproducido el sonido de prueba.",
    .pondSummoned = "Koi llamado al centro del estanque.",
    .panelSelectPhotoForDisplay = "Seleccionar una foto para esta pantalla",
    .panelSelectMusicOrMidi = "Seleccionar música de fondo o archivos MIDI",
    .panelSelectSoundFont = "Seleccionar SoundFont MIDI (.sf2 / .dls)",
    .panelSelectThemePack = "Seleccionar paquete de tema de Nimbrel (.nimpack / .zip) o carpeta",
    .panelFilterMusic = "Música y MIDI",
    .panelFilterImages = "Imágenes",
    .panelFilterThemePacks = "Paquetes de temas de Nimbrel",
    .panelFilterSoundFonts = "Bancos de sonidos",
};

constexpr ToastAndPanelStrings kBrazilianPortuguese{
    .firstLaunchMenuBarHint =
        "Abra o Nimbrel Studio quando quiser pelo ícone do lago ao luar na bandeja do painel",
    .focusStarted =
        [](std::int64_t m) {
            return concat({"Temporizador de foco de ", Count(AppLanguage::ptBR, m), " min iniciado"});
        },
    .focusCompleted = "Sessão de foco concluída · Descanse os olhos por um instante",
    .saverSoundOn = "Som ativado (pressione M para silenciar)",
    .saverSoundMuted = "Som silenciado (pressione M para ativar)",
    .looperRecordStart = "Gravando loop de gotas · Clique no lago da área de trabalho",
    .looperPresetWaltz = "Tocando o loop “Valsa das gotas à beira do lago”",
    .looperPresetRain = "Tocando o loop rítmico de kalimba “Chuva com sol”",
    .appliedSceneToMonitor =
        [](S display, S scene) {
            return concat({"Cena “", scene, "” aplicada em “", display, "”."});
        },
    .flippedMonitor =
        [](S display) {
            return concat({"Fundo espelhado horizontalmente em “", display, "”."});
        },
    .unflippedMonitor =
        [](S display) {
            return concat({"Orientação original restaurada em “", display, "”."});
        },
    .restoredPanorama = "O layout panorâmico padrão da tela principal e das telas estendidas foi restaurado.",
    .changedMonitorScene =
        [](S display) {
            return concat({"Cena atualizada em “", display, "”."});
        },
    .changedMonitorTheme =
        [](S display) {
            return concat({"Tema atualizado em “", display, "”."});
        },
    .swappedMonitors = "Fundos trocados entre as telas.",
    .appliedPhotoToAllMonitors = "Foto aplicada em todas as telas conectadas.",
    .appliedPhotoToMonitor = "Foto aplicada. Escolha um estilo de efeito interativo abaixo.",
    .themeAdded =
        [](S name) {
            return concat({"Tema “", name, "” adicionado."});
        },
    .actionTriggered =
        [](S action) {
            return concat({"“", action, "” acionado"});
        },
    .defaultsRestored = "Configurações padrão restauradas.",
    .pondFed = "Carpas do lago alimentadas.",
    .testSoundPlayed = "Som de teste reproduzido.",
    .pondSummoned = "Carpa chamada para o centro do lago.",
    .panelSelectPhotoForDisplay = "Selecionar uma foto para esta tela",
    .panelSelectMusicOrMidi = "Selecionar música de fundo ou arquivos MIDI",
    .panelSelectSoundFont = "Selecionar SoundFont MIDI (.sf2 / .dls)",
    .panelSelectThemePack = "Selecionar pacote de tema Nimbrel (.nimpack / .zip) ou pasta",
    .panelFilterMusic = "Música e MIDI",
    .panelFilterImages = "Imagens",
    .panelFilterThemePacks = "Pacotes de tema do Nimbrel",
    .panelFilterSoundFonts = "Bancos de sons",
};

constexpr ToastAndPanelStrings kItalian{
    .firstLaunchMenuBarHint =
        "Apri Nimbrel Studio in qualsiasi momento dall’icona del lago nell’area di notifica del pannello",
    .focusStarted =
        [](std::int64_t m) {
            return concat({"Timer di concentrazione da ", Count(AppLanguage::it, m), " min avviato"});
        },
    .focusCompleted = "Sessione completata · Concedi un istante di riposo agli occhi",
    .saverSoundOn = "Audio attivo (premi M per silenziare)",
    .saverSoundMuted = "Audio disattivato (premi M per riattivare)",
    .looperRecordStart = "Registrazione loop gocce · Fai clic sul lago sulla scrivania",
    .looperPresetWaltz = "Riproduzione del loop «Valzer delle gocce in riva al lago»",
    .looperPresetRain = "Riproduzione del loop ritmico di kalimba «Pioggia col sole»",
    .appliedSceneToMonitor =
        [](S display, S scene) {
            return concat({"Scena «", scene, "» applicata a «", display, "»."});
        },
    .flippedMonitor =
        [](S display) {
            return concat({"Sfondo riflesso in orizzontale su «", display, "»."});
        },
    .unflippedMonitor =
        [](S display) {
            return concat({"Orientamento originale ripristinato su «", display, "»."});
        },
    .restoredPanorama =
        "Ripristinata la disposizione panoramica predefinita dello schermo principale e di quelli estesi.",
    .changedMonitorScene =
        [](S display) {
            return concat({"Scena aggiornata su «", display, "»."});
        },
    .changedMonitorTheme =
        [](S display) {
            return concat({"Tema aggiornato su «", display, "»."});
        },
    .swappedMonitors = "Sfondi scambiati tra gli schermi.",
    .appliedPhotoToAllMonitors = "Foto applicata a tutti gli schermi collegati.",
    .appliedPhotoToMonitor = "Foto applicata. Scegli uno stile di effetto interattivo qui sotto.",
    .themeAdded =
        [](S name) {
            return concat({"Tema “", name, "” aggiunto."});
        },
    .actionTriggered =
        [](S action) {
            return concat({"Avviato «", action, "»"});
        },
    .defaultsRestored = "Impostazioni predefinite ripristinate.",
    .pondFed = "Koi del laghetto nutrite.",
    .testSoundPlayed = "Suono di prova riprodotto.",
    .pondSummoned = "Koi richiamata al centro del laghetto.",
    .panelSelectPhotoForDisplay = "Seleziona una foto per questo schermo",
    .panelSelectMusicOrMidi = "Seleziona musica di sottofondo o file MIDI",
    .panelSelectSoundFont = "Seleziona SoundFont MIDI (.sf2 / .dls)",
    .panelSelectThemePack = "Seleziona pacchetto tema Nimbrel (.nimpack / .zip) o cartella",
    .panelFilterMusic = "Musica e MIDI",
    .panelFilterImages = "Immagini",
    .panelFilterThemePacks = "Pacchetti tema Nimbrel",
    .panelFilterSoundFonts = "Banchi di suoni",
};

} // namespace

ToastAndPanelStrings makeToastAndPanelStrings(AppLanguage language) {
    return tableForLanguage(language, kEnglish, kKorean, kJapanese, kSimplifiedChinese, kTraditionalChinese,
                            kGerman, kFrench, kSpanish, kBrazilianPortuguese, kItalian);
}

void visitTexts(const ToastAndPanelStrings& s, const LocaleTextVisitor& visit) {
    visit("firstLaunchMenuBarHint", s.firstLaunchMenuBarHint);
    visit("focusCompleted", s.focusCompleted);
    visit("saverSoundOn", s.saverSoundOn);
    visit("saverSoundMuted", s.saverSoundMuted);
    visit("looperRecordStart", s.looperRecordStart);
    visit("looperPresetWaltz", s.looperPresetWaltz);
    visit("looperPresetRain", s.looperPresetRain);
    visit("restoredPanorama", s.restoredPanorama);
    visit("swappedMonitors", s.swappedMonitors);
    visit("appliedPhotoToAllMonitors", s.appliedPhotoToAllMonitors);
    visit("appliedPhotoToMonitor", s.appliedPhotoToMonitor);
    visit("defaultsRestored", s.defaultsRestored);
    visit("pondFed", s.pondFed);
    visit("testSoundPlayed", s.testSoundPlayed);
    visit("pondSummoned", s.pondSummoned);
    visit("panelSelectPhotoForDisplay", s.panelSelectPhotoForDisplay);
    visit("panelSelectMusicOrMidi", s.panelSelectMusicOrMidi);
    visit("panelSelectSoundFont", s.panelSelectSoundFont);
    visit("panelSelectThemePack", s.panelSelectThemePack);
    visit("panelFilterMusic", s.panelFilterMusic);
    visit("panelFilterImages", s.panelFilterImages);
    visit("panelFilterThemePacks", s.panelFilterThemePacks);
    visit("panelFilterSoundFonts", s.panelFilterSoundFonts);
}

void visitLists(const ToastAndPanelStrings&, const LocaleListVisitor&) {}

} // namespace app_locale
