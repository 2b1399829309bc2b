/*
 * Supplies the toolbar group of the localized texts: tab titles, accessibility labels and drop
 * prompts in ten languages. Each language has one compile-time table, makeToolbarAndDropStrings
 * hands back the table for a language, and visitTexts walks the fields by name.
 * AppLocaleStrings::forLanguage calls the first, and AppLocaleStrings::visitTexts and visitLists
 * call the visitors with the prefix "toolbar". The file holds no mutable state, so calls need no
 * order and no lock. A new field has to be added in the struct, in all ten tables and in
 * visitTexts.
 */
#include "shared/localization/AppLocaleStrings+Toolbar.h"
#include "shared/localization/LocaleFormat.h"

namespace app_locale {
namespace {

// Designators must follow the struct's declared order or the table does not compile, but C++ does
// not require every field to be named, so check each table by hand after adding one. The two drop
// prompts differ in more than the theme part: dropOverlayMAS names .m4a and no .nimpack,
// dropOverlayDirect names .nimpack and no .m4a. All ten tables name the same extensions, so a
// changed format means editing every language.
constexpr ToolbarAndDropStrings kEnglish{
    .tabBrowse = "Gallery",
    .tabMixer = "Visuals & Sound",
    .tabSystem = "Settings",
    .previewSaver = "Preview Screen Saver",
    .a11yToggleSwitch = "Toggle Switch",
    .a11ySwitchOn = "On",
    .a11ySwitchOff = "Off",
    .a11ySlider = "Slider",
    .a11yCloseSheet = "Close Panel",
    .dropOverlayMAS = "Drop Photos (.jpg, .png, .heic) or Audio (.mp3, .m4a, .mid)",
    .dropOverlayDirect = "Drop Photos (.jpg, .png, .heic), Audio (.mp3, .mid), or Themes (.nimpack)",
};

// The non-ASCII text sits in ordinary string literals, so this source must stay UTF-8 and be
// compiled as UTF-8 for the bytes to come out right. The drop prompts separate the file kinds with
// a spaced middle dot instead of the English commas and "or".
constexpr ToolbarAndDropStrings kKorean{
    .tabBrowse = "갤러리",
    .tabMixer = "연출 & 사운드",
    .tabSystem = "설정",
    .previewSaver = "화면 보호기 미리보기",
    .a11yToggleSwitch = "토글 스위치",
    .a11ySwitchOn = "켬",
    .a11ySwitchOff = "끔",
    .a11ySlider = "슬라이더",
    .a11yCloseSheet = "패널 닫기",
    .dropOverlayMAS = "사진(.jpg, .png, .heic) · 음원(.mp3, .m4a, .mid) 파일을 놓으세요",
    .dropOverlayDirect = "사진(.jpg, .png, .heic) · 음원(.mp3, .mid) · 테마(.nimpack) 파일을 놓으세요",
};

// The prompts use ASCII parentheses and commas inside the extension lists but the full-width
// middle dot between file kinds.
constexpr ToolbarAndDropStrings kJapanese{
    .tabBrowse = "ギャラリー",
    .tabMixer = "演出とサウンド",
    .tabSystem = "設定",
    .previewSaver = "スクリーンセーバーをプレビュー",
    .a11yToggleSwitch = "切り替えスイッチ",
    .a11ySwitchOn = "オン",
    .a11ySwitchOff = "オフ",
    .a11ySlider = "スライダー",
    .a11yCloseSheet = "パネルを閉じる",
    .dropOverlayMAS = "写真 (.jpg, .png, .heic)・音源 (.mp3, .m4a, .mid) をドロップ",
    .dropOverlayDirect = "写真 (.jpg, .png, .heic)・音源 (.mp3, .mid)・テーマ (.nimpack) をドロップ",
};

// Parentheses and the commas between extensions are full-width here, unlike in the Japanese and
// Korean tables; keep them so when editing the lists.
constexpr ToolbarAndDropStrings kSimplifiedChinese{
    .tabBrowse = "画廊",
    .tabMixer = "视效与音效",
    .tabSystem = "设置",
    .previewSaver = "预览屏幕保护程序",
    .a11yToggleSwitch = "切换开关",
    .a11ySwitchOn = "开启",
    .a11ySwitchOff = "关闭",
    .a11ySlider = "滑块",
    .a11yCloseSheet = "关闭面板",
    .dropOverlayMAS = "拖入照片（.jpg、.png、.heic）或音频（.mp3、.m4a、.mid）",
    .dropOverlayDirect = "拖入照片（.jpg、.png、.heic）、音频（.mp3、.mid）或主题包（.nimpack）",
};

// Worded separately from the Simplified table, not converted character by character: the slider is
// 滑桿 here and 滑块 there. A change in one Chinese table therefore has to be translated again for the
// other.
constexpr ToolbarAndDropStrings kTraditionalChinese{
    .tabBrowse = "畫廊",
    .tabMixer = "視覺與音效",
    .tabSystem = "設定",
    .previewSaver = "預覽螢幕保護程式",
    .a11yToggleSwitch = "切換開關",
    .a11ySwitchOn = "開啟",
    .a11ySwitchOff = "關閉",
    .a11ySlider = "滑桿",
    .a11yCloseSheet = "關閉面板",
    .dropOverlayMAS = "拖放照片（.jpg、.png、.heic）或音訊檔（.mp3、.m4a、.mid）至此",
    .dropOverlayDirect = "拖放照片（.jpg、.png、.heic）、音訊檔（.mp3、.mid）或主題包（.nimpack）至此",
};

constexpr ToolbarAndDropStrings kGerman{
    .tabBrowse = "Galerie",
    .tabMixer = "Effekte & Ton",
    .tabSystem = "Einstellungen",
    .previewSaver = "Bildschirmschoner-Vorschau",
    .a11yToggleSwitch = "Umschalter",
    .a11ySwitchOn = "Ein",
    .a11ySwitchOff = "Aus",
    .a11ySlider = "Schieberegler",
    .a11yCloseSheet = "Dialog schließen",
    .dropOverlayMAS = "Fotos (.jpg, .png, .heic) oder Audio (.mp3, .m4a, .mid) hier ablegen",
    .dropOverlayDirect = "Fotos (.jpg, .png, .heic), Audio (.mp3, .mid) oder Themen (.nimpack) hier ablegen",
};

// The apostrophes in previewSaver are the typographic ’ and not the ASCII one, so a text search
// for "l'économiseur" typed with the plain key does not find it.
constexpr ToolbarAndDropStrings kFrench{
    .tabBrowse = "Galerie",
    .tabMixer = "Effets et son",
    .tabSystem = "Paramètres",
    .previewSaver = "Tester l’économiseur d’écran",
    .a11yToggleSwitch = "Interrupteur",
    .a11ySwitchOn = "Activé",
    .a11ySwitchOff = "Désactivé",
    .a11ySlider = "Curseur",
    .a11yCloseSheet = "Fermer le panneau",
    .dropOverlayMAS = "Déposez des photos (.jpg, .png, .heic) ou des fichiers audio (.mp3, .m4a, .mid)",
    .dropOverlayDirect =
        "Déposez des photos (.jpg, .png, .heic), des fichiers audio (.mp3, .mid) ou des thèmes (.nimpack)",
};

constexpr ToolbarAndDropStrings kSpanish{
    .tabBrowse = "Galería",
    .tabMixer = "Efectos y sonido",
    .tabSystem = "Ajustes",
    .previewSaver = "Ver salvapantallas",
    .a11yToggleSwitch = "Interruptor",
    .a11ySwitchOn = "Activado",
    .a11ySwitchOff = "Desactivado",
    .a11ySlider = "Control deslizante",
    .a11yCloseSheet = "Cerrar panel",
    .dropOverlayMAS = "Suelta fotos (.jpg, .png, .heic) o audio (.mp3, .m4a, .mid)",
    .dropOverlayDirect = "Suelta fotos (.jpg, .png, .heic), audio (.mp3, .mid) o temas (.nimpack)",
};

// The switch states are worded "Ligado" and "Desligado", a pair of their own and not a variant of
// the Spanish "Activado" and "Desactivado".
constexpr ToolbarAndDropStrings kBrazilianPortuguese{
    .tabBrowse = "Galeria",
    .tabMixer = "Visual e som",
    .tabSystem = "Configurações",
    .previewSaver = "Visualizar protetor de tela",
    .a11yToggleSwitch = "Interruptor",
    .a11ySwitchOn = "Ligado",
    .a11ySwitchOff = "Desligado",
    .a11ySlider = "Controle deslizante",
    .a11yCloseSheet = "Fechar painel",
    .dropOverlayMAS = "Solte fotos (.jpg, .png, .heic) ou áudios (.mp3, .m4a, .mid)",
    .dropOverlayDirect = "Solte fotos (.jpg, .png, .heic), áudios (.mp3, .mid) ou temas (.nimpack)",
};

constexpr ToolbarAndDropStrings kItalian{
    .tabBrowse = "Galleria",
    .tabMixer = "Effetti e audio",
    .tabSystem = "Impostazioni",
    .previewSaver = "Anteprima salvaschermo",
    .a11yToggleSwitch = "Interruttore",
    .a11ySwitchOn = "Attivato",
    .a11ySwitchOff = "Disattivato",
    .a11ySlider = "Cursore",
    .a11yCloseSheet = "Chiudi pannello",
    .dropOverlayMAS = "Rilascia foto (.jpg, .png, .heic) o audio (.mp3, .m4a, .mid)",
    .dropOverlayDirect = "Rilascia foto (.jpg, .png, .heic), audio (.mp3, .mid) o temi (.nimpack)",
};

} // namespace

// Returns a copy of the chosen table, so the caller owns its record and cannot alter the
// constants.
ToolbarAndDropStrings makeToolbarAndDropStrings(AppLanguage language) {
    // The ten tables share one type, so the compiler accepts them in any order; a swapped pair
    // would show one language's texts under another. Keep the order that tableForLanguage expects.
    return tableForLanguage(language, kEnglish, kKorean, kJapanese, kSimplifiedChinese, kTraditionalChinese,
                            kGerman, kFrench, kSpanish, kBrazilianPortuguese, kItalian);
}

// Calls the visitor once per field, in declared order. The names are plain strings that nothing
// ties to the members: a field left out here still compiles but is never visited, and a misspelt
// name is reported as written. Through AppLocaleStrings::visitTexts the first call arrives as
// "toolbar.tabBrowse".
void visitTexts(const ToolbarAndDropStrings& s, const LocaleTextVisitor& visit) {
    visit("tabBrowse", s.tabBrowse);
    visit("tabMixer", s.tabMixer);
    visit("tabSystem", s.tabSystem);
    visit("previewSaver", s.previewSaver);
    visit("a11yToggleSwitch", s.a11yToggleSwitch);
    visit("a11ySwitchOn", s.a11ySwitchOn);
    visit("a11ySwitchOff", s.a11ySwitchOff);
    visit("a11ySlider", s.a11ySlider);
    visit("a11yCloseSheet", s.a11yCloseSheet);
    visit("dropOverlayMAS", s.dropOverlayMAS);
    visit("dropOverlayDirect", s.dropOverlayDirect);
}

// The group has no list fields, so nothing is visited. The function still has to exist because
// AppLocaleStrings::visitLists calls it for each group alike.
void visitLists(const ToolbarAndDropStrings&, const LocaleListVisitor&) {}

} // namespace app_locale
