#include "shared/localization/AppLocaleStrings+Gallery.h"

#include "shared/localization/LocaleFormat.h"

namespace app_locale {
namespace {

// The count and the noun form its plural category takes in `language`.
std::string counted(AppLanguage language, std::int64_t n, std::string_view one, std::string_view other) {
    return concat({Count(language, n), plural(language, n, one, other)});
}

constexpr GalleryStrings kEnglish{
    .sectionTitle = "Theme Collection",
    .editionCount = [](std::int64_t n) { return counted(AppLanguage::en, n, " Edition", " Editions"); },
    .addThemeButton = "+ Add Theme",
    .openFolderButton = "Folder",
    .importCardTitle = "Add New Theme Pack",
    .importCardSubtitle = ".nimpack theme pack or theme folder",
    .importCardMeta = "Drag & Drop",
    .upcomingFallbackTitle = "Upcoming Theme Edition",
    .upcomingFallbackSubtitle = "Reserved slot for upcoming 4K interactive scene",
    .upcomingCardMeta = "Collection Slot",
    .panoramaCardSubtitle = "Seamless horizon-linked panorama scene",
    .panoramaCardMeta = "Click to Preview",
    .customPhotoCardTitle = "Animate Your Own Photo",
    .customPhotoCardSubtitle = "Layer live water ripples & petals over any image",
    .customPhotoCardMeta = "Set Up in Settings",
    .sceneIncludedCount =
        [](std::int64_t n) { return counted(AppLanguage::en, n, " Scene Included", " Scenes Included"); },
    .sceneBadgeCount = [](std::int64_t n) { return counted(AppLanguage::en, n, " Scene", " Scenes"); },
    .heroDragWaterHint = "Drag across the water to create ripples",
    .cardAppliedBadge = "Active",
    .cardLiveBadge = "LIVE",
    .cardPartialOverrideBadge = "Customized",
    .sceneSlotPrimaryA = "Scene A",
    .sceneSlotPrimaryDefault = "Main Scene",
    .sceneSlotSecondaryB = "Scene B",
    .defaultInteractiveEyebrow = "4K Interactive Edition",
    .heroAppliedBadge = "Applied ✓",
    .heroApplyWallpaperButton = "Apply Wallpaper",
    .heroApplySecondarySceneButton = "Apply Scene B to Secondary Display",
    .heroKoiPondButton = "Koi Pond",
    .importSlotBadge = "IMPORT",
    .collectionSlotBadge =
        [](std::int64_t number) {
            return concat({"COLLECTION ", twoDigits(number)});
        },
    .heroSpecBadge = "4K · 60 fps",

};

constexpr GalleryStrings kKorean{
    .sectionTitle = "테마 컬렉션",
    .editionCount =
        [](std::int64_t n) {
            return concat({Count(AppLanguage::ko, n), "개 에디션"});
        },
    .addThemeButton = "+ 테마 추가",
    .openFolderButton = "폴더",
    .importCardTitle = "새 테마 팩 추가",
    .importCardSubtitle = ".nimpack 패키지 · 테마 폴더",
    .importCardMeta = "드래그 앤 드롭",
    .upcomingFallbackTitle = "출시 예정 테마 에디션",
    .upcomingFallbackSubtitle = "곧 공개될 4K 인터랙티브 장면을 위한 자리",
    .upcomingCardMeta = "컬렉션 슬롯",
    .panoramaCardSubtitle = "수평선이 자연스럽게 이어지는 파노라마 장면",
    .panoramaCardMeta = "클릭하여 미리보기",
    .customPhotoCardTitle = "내 사진에 생동감 더하기",
    .customPhotoCardSubtitle = "어떤 이미지 위에도 실시간 물결과 꽃잎을 더해 보세요",
    .customPhotoCardMeta = "설정에서 지정",
    .sceneIncludedCount =
        [](std::int64_t n) {
            return concat({Count(AppLanguage::ko, n), "개 장면 수록"});
        },
    .sceneBadgeCount =
        [](std::int64_t n) {
            return concat({Count(AppLanguage::ko, n), "개 장면"});
        },
    .heroDragWaterHint = "물 위를 드래그해 물결을 만들어 보세요",
    .cardAppliedBadge = "사용 중",
    .cardLiveBadge = "라이브",
    .cardPartialOverrideBadge = "사용자 지정됨",
    .sceneSlotPrimaryA = "장면 A",
    .sceneSlotPrimaryDefault = "주 장면",
    .sceneSlotSecondaryB = "장면 B",
    .defaultInteractiveEyebrow = "4K 인터랙티브 에디션",
    .heroAppliedBadge = "적용됨 ✓",
    .heroApplyWallpaperButton = "배경화면 적용",
    .heroApplySecondarySceneButton = "보조 모니터에 장면 B 적용",
    .heroKoiPondButton = "비단잉어 연못",
    .importSlotBadge = "가져오기",
    .collectionSlotBadge =
        [](std::int64_t number) {
            return concat({"컬렉션 ", twoDigits(number)});
        },
    .heroSpecBadge = "4K · 60 fps",

};

constexpr GalleryStrings kJapanese{
    .sectionTitle = "テーマコレクション",
    .editionCount =
        [](std::int64_t n) {
            return concat({Count(AppLanguage::ja, n), " エディション"});
        },
    .addThemeButton = "+ テーマを追加",
    .openFolderButton = "フォルダ",
    .importCardTitle = "新しいテーマパックを追加",
    .importCardSubtitle = ".nimpack パッケージ・テーマフォルダ",
    .importCardMeta = "ドラッグ＆ドロップ",
    .upcomingFallbackTitle = "近日公開のテーマエディション",
    .upcomingFallbackSubtitle = "近日公開の 4K シーン用の枠",
    .upcomingCardMeta = "コレクション枠",
    .panoramaCardSubtitle = "水平線がつながるシームレスなパノラマシーン",
    .panoramaCardMeta = "クリックしてプレビュー",
    .customPhotoCardTitle = "自分の写真を動かそう",
    .customPhotoCardSubtitle = "どんな画像にも波紋と花びらをリアルタイムで重ねられます",
    .customPhotoCardMeta = "設定で指定",
    .sceneIncludedCount =
        [](std::int64_t n) {
            return concat({Count(AppLanguage::ja, n), " シーン収録"});
        },
    .sceneBadgeCount =
        [](std::int64_t n) {
            return concat({Count(AppLanguage::ja, n), " シーン"});
        },
    .heroDragWaterHint = "水面をドラッグして波紋を描こう",
    .cardAppliedBadge = "使用中",
    .cardLiveBadge = "ライブ",
    .cardPartialOverrideBadge = "カスタマイズ済み",
    .sceneSlotPrimaryA = "シーン A",
    .sceneSlotPrimaryDefault = "メインシーン",
    .sceneSlotSecondaryB = "シーン B",
    .defaultInteractiveEyebrow = "4K インタラクティブエディション",
    .heroAppliedBadge = "適用中 ✓",
    .heroApplyWallpaperButton = "壁紙を適用",
    .heroApplySecondarySceneButton = "サブディスプレイにシーン B を適用",
    .heroKoiPondButton = "錦鯉の池",
    .importSlotBadge = "インポート",
    .collectionSlotBadge =
        [](std::int64_t number) {
            return concat({"コレクション ", twoDigits(number)});
        },
    .heroSpecBadge = "4K · 60 fps",

};

constexpr GalleryStrings kSimplifiedChinese{
    .sectionTitle = "主题典藏",
    .editionCount =
        [](std::int64_t n) {
            return concat({Count(AppLanguage::zhHans, n), " 款主题"});
        },
    .addThemeButton = "+ 添加主题",
    .openFolderButton = "文件夹",
    .importCardTitle = "添加新主题包",
    .importCardSubtitle = ".nimpack 主题包或主题文件夹",
    .importCardMeta = "拖放导入",
    .upcomingFallbackTitle = "即将推出的主题",
    .upcomingFallbackSubtitle = "为即将推出的 4K 互动场景预留",
    .upcomingCardMeta = "典藏预留位",
    .panoramaCardSubtitle = "地平线无缝衔接的全景场景",
    .panoramaCardMeta = "点击预览",
    .customPhotoCardTitle = "让你的照片动起来",
    .customPhotoCardSubtitle = "在任意图片上叠加实时水波与花瓣",
    .customPhotoCardMeta = "在设置中配置",
    .sceneIncludedCount =
        [](std::int64_t n) {
            return concat({"收录 ", Count(AppLanguage::zhHans, n), " 个场景"});
        },
    .sceneBadgeCount =
        [](std::int64_t n) {
            return concat({Count(AppLanguage::zhHans, n), " 个场景"});
        },
    .heroDragWaterHint = "在水面上拖动即可激起涟漪",
    .cardAppliedBadge = "使用中",
    .cardLiveBadge = "实时",
    .cardPartialOverrideBadge = "已自定义",
    .sceneSlotPrimaryA = "场景 A",
    .sceneSlotPrimaryDefault = "主场景",
    .sceneSlotSecondaryB = "场景 B",
    .defaultInteractiveEyebrow = "4K 互动典藏版",
    .heroAppliedBadge = "已应用 ✓",
    .heroApplyWallpaperButton = "应用壁纸",
    .heroApplySecondarySceneButton = "将场景 B 应用到副显示器",
    .heroKoiPondButton = "锦鲤池塘",
    .importSlotBadge = "导入",
    .collectionSlotBadge =
        [](std::int64_t number) {
            return concat({"合集 ", twoDigits(number)});
        },
    .heroSpecBadge = "4K · 60 fps",

};

constexpr GalleryStrings kTraditionalChinese{
    .sectionTitle = "主題典藏",
    .editionCount =
        [](std::int64_t n) {
            return concat({Count(AppLanguage::zhHant, n), " 款主題"});
        },
    .addThemeButton = "+ 加入主題",
    .openFolderButton = "資料夾",
    .importCardTitle = "加入新主題包",
    .importCardSubtitle = ".nimpack 主題包或主題資料夾",
    .importCardMeta = "拖放匯入",
    .upcomingFallbackTitle = "即將推出的主題",
    .upcomingFallbackSubtitle = "為即將推出的 4K 互動場景預留",
    .upcomingCardMeta = "典藏預留位",
    .panoramaCardSubtitle = "地平線無縫銜接的全景場景",
    .panoramaCardMeta = "點按預覽",
    .customPhotoCardTitle = "讓你的照片動起來",
    .customPhotoCardSubtitle = "在任何圖片上疊加即時水波與花瓣",
    .customPhotoCardMeta = "在設定中配置",
    .sceneIncludedCount =
        [](std::int64_t n) {
            return concat({"收錄 ", Count(AppLanguage::zhHant, n), " 個場景"});
        },
    .sceneBadgeCount =
        [](std::int64_t n) {
            return concat({Count(AppLanguage::zhHant, n), " 個場景"});
        },
    .heroDragWaterHint = "在水面上拖曳即可激起漣漪",
    .cardAppliedBadge = "使用中",
    .cardLiveBadge = "即時",
    .cardPartialOverrideBadge = "已自訂",
    .sceneSlotPrimaryA = "場景 A",
    .sceneSlotPrimaryDefault = "主場景",
    .sceneSlotSecondaryB = "場景 B",
    .defaultInteractiveEyebrow = "4K 互動典藏版",
    .heroAppliedBadge = "已套用 ✓",
    .heroApplyWallpaperButton = "套用桌布",
    .heroApplySecondarySceneButton = "將場景 B 套用至輔助顯示器",
    .heroKoiPondButton = "錦鯉池塘",
    .importSlotBadge = "匯入",
    .collectionSlotBadge =
        [](std::int64_t number) {
            return concat({"合集 ", twoDigits(number)});
        },
    .heroSpecBadge = "4K · 60 fps",

};

constexpr GalleryStrings kGerman{
    .sectionTitle = "Themensammlung",
    .editionCount = [](std::int64_t n) { return counted(AppLanguage::de, n, " Edition", " Editionen"); },
    .addThemeButton = "+ Thema hinzufügen",
    .openFolderButton = "Ordner",
    .importCardTitle = "Neues Themenpaket hinzufügen",
    .importCardSubtitle = ".nimpack-Paket oder Themenordner",
    .importCardMeta = "Drag & Drop",
    .upcomingFallbackTitle = "Kommende Themen-Edition",
    .upcomingFallbackSubtitle = "Platz für eine kommende 4K-Szene",
    .upcomingCardMeta = "Sammlungsplatz",
    .panoramaCardSubtitle = "Nahtlose Panoramaszene mit durchgehendem Horizont",
    .panoramaCardMeta = "Zur Vorschau klicken",
    .customPhotoCardTitle = "Eigenes Foto animieren",
    .customPhotoCardSubtitle = "Bewegte Wasserwellen & Blüten über jedes Bild legen",
    .customPhotoCardMeta = "In den Einstellungen einrichten",
    .sceneIncludedCount =
        [](std::int64_t n) { return counted(AppLanguage::de, n, " Szene enthalten", " Szenen enthalten"); },
    .sceneBadgeCount = [](std::int64_t n) { return counted(AppLanguage::de, n, " Szene", " Szenen"); },
    .heroDragWaterHint = "Über das Wasser ziehen, um Wellen zu erzeugen",
    .cardAppliedBadge = "Aktiv",
    .cardLiveBadge = "LIVE",
    .cardPartialOverrideBadge = "Angepasst",
    .sceneSlotPrimaryA = "Szene A",
    .sceneSlotPrimaryDefault = "Hauptszene",
    .sceneSlotSecondaryB = "Szene B",
    .defaultInteractiveEyebrow = "Interaktive 4K-Edition",
    .heroAppliedBadge = "Aktiv ✓",
    .heroApplyWallpaperButton = "Hintergrund anwenden",
    .heroApplySecondarySceneButton = "Szene B auf Zweitdisplay anwenden",
    .heroKoiPondButton = "Koi-Teich",
    .importSlotBadge = "IMPORTIEREN",
    .collectionSlotBadge =
        [](std::int64_t number) {
            return concat({"SAMMLUNG ", twoDigits(number)});
        },
    .heroSpecBadge = "4K · 60 fps",

};

constexpr GalleryStrings kFrench{
    .sectionTitle = "Collection de thèmes",
    .editionCount = [](std::int64_t n) { return counted(AppLanguage::fr, n, " édition", " éditions"); },
    .addThemeButton = "+ Ajouter un thème",
    .openFolderButton = "Dossier",
    .importCardTitle = "Ajouter un nouveau pack de thème",
    .importCardSubtitle = "Pack .nimpack ou dossier de thème",
    .importCardMeta = "Glisser-déposer",
    .upcomingFallbackTitle = "Édition de thème à venir",
    .upcomingFallbackSubtitle = "Réservé à une future scène 4K",
    .upcomingCardMeta = "Emplacement de collection",
    .panoramaCardSubtitle = "Scène panoramique continue, reliée par l’horizon",
    .panoramaCardMeta = "Cliquer pour prévisualiser",
    .customPhotoCardTitle = "Animez votre propre photo",
    .customPhotoCardSubtitle = "Superposez ondulations et pétales animés sur n’importe quelle image",
    .customPhotoCardMeta = "À configurer dans les paramètres",
    .sceneIncludedCount = [](std::int64_t n) { return counted(AppLanguage::fr, n, " scène", " scènes"); },
    .sceneBadgeCount = [](std::int64_t n) { return counted(AppLanguage::fr, n, " scène", " scènes"); },
    .heroDragWaterHint = "Faites glisser sur l’eau pour créer des ondulations",
    .cardAppliedBadge = "Actif",
    .cardLiveBadge = "EN DIRECT",
    .cardPartialOverrideBadge = "Personnalisé",
    .sceneSlotPrimaryA = "Scène A",
    .sceneSlotPrimaryDefault = "Scène principale",
    .sceneSlotSecondaryB = "Scène B",
    .defaultInteractiveEyebrow = "Édition interactive 4K",
    .heroAppliedBadge = "Appliqué ✓",
    .heroApplyWallpaperButton = "Appliquer le fond d’écran",
    .heroApplySecondarySceneButton = "Appliquer la scène B à l’écran secondaire",
    .heroKoiPondButton = "Bassin des koïs",
    .importSlotBadge = "IMPORTER",
    .collectionSlotBadge =
        [](std::int64_t number) {
            return concat({"COLLECTION ", twoDigits(number)});
        },
    .heroSpecBadge = "4K · 60 i/s",

};

constexpr GalleryStrings kSpanish{
    .sectionTitle = "Colección de temas",
    .editionCount = [](std::int64_t n) { return counted(AppLanguage::es, n, " edición", " ediciones"); },
    .addThemeButton = "+ Añadir tema",
    .openFolderButton = "Carpeta",
    .importCardTitle = "Añadir nuevo paquete de tema",
    .importCardSubtitle = "Paquete .nimpack o carpeta de tema",
    .importCardMeta = "Arrastrar y soltar",
    .upcomingFallbackTitle = "Próxima edición de tema",
    .upcomingFallbackSubtitle = "Reservado para una futura escena 4K",
    .upcomingCardMeta = "Espacio de colección",
    .panoramaCardSubtitle = "Escena panorámica continua unida por el horizonte",
    .panoramaCardMeta = "Haz clic para previsualizar",
    .customPhotoCardTitle = "Anima tu propia foto",
    .customPhotoCardSubtitle = "Superpón ondas de agua y pétalos animados sobre cualquier imagen",
    .customPhotoCardMeta = "Configúralo en Ajustes",
    .sceneIncludedCount = [](std::int64_t n) { return counted(AppLanguage::es, n, " escena", " escenas"); },
    .sceneBadgeCount = [](std::int64_t n) { return counted(AppLanguage::es, n, " escena", " escenas"); },
    .heroDragWaterHint = "Arrastra sobre el agua para crear ondas",
    .cardAppliedBadge = "Activo",
    .cardLiveBadge = "EN VIVO",
    .cardPartialOverrideBadge = "Personalizado",
    .sceneSlotPrimaryA = "Escena A",
    .sceneSlotPrimaryDefault = "Escena principal",
    .sceneSlotSecondaryB = "Escena B",
    .defaultInteractiveEyebrow = "Edición interactiva 4K",
    .heroAppliedBadge = "Aplicado ✓",
    .heroApplyWallpaperButton = "Aplicar fondo de pantalla",
    .heroApplySecondarySceneButton = "Aplicar la escena B a la pantalla secundaria",
    .heroKoiPondButton = "Estanque koi",
    .importSlotBadge = "IMPORTAR",
    .collectionSlotBadge =
        [](std::int64_t number) {
            return concat({"COLECCIÓN ", twoDigits(number)});
        },
    .heroSpecBadge = "4K · 60 fps",

};

constexpr GalleryStrings kBrazilianPortuguese{
    .sectionTitle = "Coleção de temas",
    .editionCount = [](std::int64_t n) { return counted(AppLanguage::ptBR, n, " edição", " edições"); },
    .addThemeButton = "+ Adicionar tema",
    .openFolderButton = "Pasta",
    .importCardTitle = "Adicionar novo pacote de tema",
    .importCardSubtitle = "Pacote .nimpack ou pasta de tema",
    .importCardMeta = "Arrastar e soltar",
    .upcomingFallbackTitle = "Próxima edição de tema",
    .upcomingFallbackSubtitle = "Reservado para uma futura cena 4K",
    .upcomingCardMeta = "Espaço da coleção",
    .panoramaCardSubtitle = "Cena panorâmica contínua ligada pelo horizonte",
    .panoramaCardMeta = "Clique para visualizar",
    .customPhotoCardTitle = "Anime sua própria foto",
    .customPhotoCardSubtitle = "Sobreponha ondas e pétalas animadas a qualquer imagem",
    .customPhotoCardMeta = "Defina nas configurações",
    .sceneIncludedCount = [](std::int64_t n) { return counted(AppLanguage::ptBR, n, " cena", " cenas"); },
    .sceneBadgeCount = [](std::int64_t n) { return counted(AppLanguage::ptBR, n, " cena", " cenas"); },
    .heroDragWaterHint = "Arraste sobre a água para criar ondas",
    .cardAppliedBadge = "Ativo",
    .cardLiveBadge = "AO VIVO",
    .cardPartialOverrideBadge = "Personalizado",
    .sceneSlotPrimaryA = "Cena A",
    .sceneSlotPrimaryDefault = "Cena principal",
    .sceneSlotSecondaryB = "Cena B",
    .defaultInteractiveEyebrow = "Edição interativa 4K",
    .heroAppliedBadge = "Aplicado ✓",
    .heroApplyWallpaperButton = "Aplicar papel de parede",
    .heroApplySecondarySceneButton = "Aplicar cena B à tela secundária",
    .heroKoiPondButton = "Lago de carpas",
    .importSlotBadge = "IMPORTAR",
    .collectionSlotBadge =
        [](std::int64_t number) {
            return concat({"COLEÇÃO ", twoDigits(number)});
        },
    .heroSpecBadge = "4K · 60 fps",

};

constexpr GalleryStrings kItalian{
    .sectionTitle = "Collezione di temi",
    .editionCount = [](std::int64_t n) { return counted(AppLanguage::it, n, " edizione", " edizioni"); },
    .addThemeButton = "+ Aggiungi tema",
    .openFolderButton = "Cartella",
    .importCardTitle = "Aggiungi nuovo pacchetto tema",
    .importCardSubtitle = "Pacchetto .nimpack o cartella tema",
    .importCardMeta = "Trascina e rilascia",
    .upcomingFallbackTitle = "Prossima edizione del tema",
    .upcomingFallbackSubtitle = "Riservato a una futura scena 4K",
    .upcomingCardMeta = "Spazio della collezione",
    .panoramaCardSubtitle = "Scena panoramica continua unita dall’orizzonte",
    .panoramaCardMeta = "Fai clic per l’anteprima",
    .customPhotoCardTitle = "Anima la tua foto",
    .customPhotoCardSubtitle = "Sovrapponi increspature e petali animati a qualsiasi immagine",
    .customPhotoCardMeta = "Configura nelle impostazioni",
    .sceneIncludedCount =
        [](std::int64_t n) { return counted(AppLanguage::it, n, " scena inclusa", " scene incluse"); },
    .sceneBadgeCount = [](std::int64_t n) { return counted(AppLanguage::it, n, " scena", " scene"); },
    .heroDragWaterHint = "Trascina sull’acqua per creare increspature",
    .cardAppliedBadge = "Attivo",
    .cardLiveBadge = "LIVE",
    .cardPartialOverrideBadge = "Personalizzato",
    .sceneSlotPrimaryA = "Scena A",
    .sceneSlotPrimaryDefault = "Scena principale",
    .sceneSlotSecondaryB = "Scena B",
    .defaultInteractiveEyebrow = "Edizione interattiva 4K",
    .heroAppliedBadge = "Attivo ✓",
    .heroApplyWallpaperButton = "Applica sfondo",
    .heroApplySecondarySceneButton = "Applica la scena B allo schermo secondario",
    .heroKoiPondButton = "Laghetto koi",
    .importSlotBadge = "IMPORTA",
    .collectionSlotBadge =
        [](std::int64_t number) {
            return concat({"COLLEZIONE ", twoDigits(number)});
        },
    .heroSpecBadge = "4K · 60 fps",

};

} // namespace

GalleryStrings makeGalleryStrings(AppLanguage language) {
    return tableForLanguage(language, kEnglish, kKorean, kJapanese, kSimplifiedChinese, kTraditionalChinese,
                            kGerman, kFrench, kSpanish, kBrazilianPortuguese, kItalian);
}

void visitTexts(const GalleryStrings& s, const LocaleTextVisitor& visit) {
    visit("sectionTitle", s.sectionTitle);
    visit("addThemeButton", s.addThemeButton);
    visit("openFolderButton", s.openFolderButton);
    visit("importCardTitle", s.importCardTitle);
    visit("importCardSubtitle", s.importCardSubtitle);
    visit("importCardMeta", s.importCardMeta);
    visit("upcomingFallbackTitle", s.upcomingFallbackTitle);
    visit("upcomingFallbackSubtitle", s.upcomingFallbackSubtitle);
    visit("upcomingCardMeta", s.upcomingCardMeta);
    visit("panoramaCardSubtitle", s.panoramaCardSubtitle);
    visit("panoramaCardMeta", s.panoramaCardMeta);
    visit("customPhotoCardTitle", s.customPhotoCardTitle);
    visit("customPhotoCardSubtitle", s.customPhotoCardSubtitle);
    visit("customPhotoCardMeta", s.customPhotoCardMeta);
    visit("heroDragWaterHint", s.heroDragWaterHint);
    visit("cardAppliedBadge", s.cardAppliedBadge);
    visit("cardLiveBadge", s.cardLiveBadge);
    visit("cardPartialOverrideBadge", s.cardPartialOverrideBadge);
    visit("sceneSlotPrimaryA", s.sceneSlotPrimaryA);
    visit("sceneSlotPrimaryDefault", s.sceneSlotPrimaryDefault);
    visit("sceneSlotSecondaryB", s.sceneSlotSecondaryB);
    visit("defaultInteractiveEyebrow", s.defaultInteractiveEyebrow);
    visit("heroAppliedBadge", s.heroAppliedBadge);
    visit("heroApplyWallpaperButton", s.heroApplyWallpaperButton);
    visit("heroApplySecondarySceneButton", s.heroApplySecondarySceneButton);
    visit("heroKoiPondButton", s.heroKoiPondButton);
    visit("importSlotBadge", s.importSlotBadge);
    visit("heroSpecBadge", s.heroSpecBadge);
}

void visitLists(const GalleryStrings&, const LocaleListVisitor&) {}

} // namespace app_locale
