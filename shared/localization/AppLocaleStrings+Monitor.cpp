#include "shared/localization/AppLocaleStrings+Monitor.h"

#include "shared/localization/LocaleFormat.h"

namespace app_locale {
namespace {

constexpr MonitorStrings kEnglish{
    .sectionTitle = "Display Layout & Scene Assignment",
    .sectionSubtitle = "Drag displays to swap, or drop any scene or photo below onto a display",
    .swapButton = "Swap",
    .pondLinkedBadge = "Pond Linked",
    .paletteTitle = "Scenes in Theme",
    .mainDisplayBadge = "Main Display",
    .secondaryShortBadge = "Secondary",
    .secondaryDisplayBadge = "Secondary Display",
    .secondaryIndexedBadge =
        [](std::int64_t n) {
            return concat({"Display ", Decimal(n)});
        },
    .genericDisplayLabel = "Display",
    .hoverApplyHintMain = "Apply to Main Display · Drag to Place",
    .hoverApplyHintSecondary = "Apply to Secondary Display · Drag to Place",
    .hoverApplyHintGeneric = "Apply to Display · Drag to Place",
    .addPhotoCardTitle = "+ Use Custom Photo",
    .addPhotoCardSubtitle = "Click or drop a photo\nonto a display above",
    .fishCountInline =
        [](std::int64_t n) {
            return concat({"· ", Count(AppLanguage::en, n), " Koi"});
        },
    .fishCountCompact =
        [](std::int64_t n) {
            return concat({Count(AppLanguage::en, n), " Koi"});
        },
    .flipButton = "Flip Horizontal",
    .flippedShortBadge = "Flipped",
    .unflipButton = "Reset Flip",
    .restorePanoramaButton = "Reset Panorama Layout",
    .menuAutoPanorama = "Extended Panorama Scene",
    .menuSameAsMain = "Same as Main Display",
    .menuChangePhoto =
        [](std::string_view photo) {
            return concat({"Change Photo (", photo, ")…"});
        },
    .menuChoosePhoto = "Choose Custom Photo…",
    .dropTargetPrompt = "Drop Here to Apply to This Display",
    .hoverClickOrDropHint = "Click to Configure · Drop Photo/Theme",
    .customPhotoBadge = "Custom Photo",
    .customPhotoNamed =
        [](std::string_view photo) {
            return concat({"Photo: ", photo});
        },
    .panoramaSuffix =
        [](std::string_view name) {
            return concat({name, " (Panorama)"});
        },
    .extendedPanoramaFallback = "Extended Panorama",
    .photoEffectModeLabel = "Photo Effects",
    .photoEffectOriginalOnly = "Photo Only",
    .photoEffectParticles = "Floating Petals",
    .photoEffectWaterAndKoi = "Water + Koi",
    .photoApplyAllDisplaysButton = "Apply to All Displays",
    .photoRestoreThemeButton = "Restore Theme",
    .photoHorizontalFramingLabel = "Framing",
    .photoFramingLeft = "Left",
    .photoFramingRight = "Right",
    .photoWaterLevelLabel = "Water Level",
    .photoWaterLevelLow = "Low",
    .photoWaterLevelHigh = "High",
};

constexpr MonitorStrings kKorean{
    .sectionTitle = "모니터 배치 & 장면 지정",
    .sectionSubtitle = "모니터를 드래그해 서로 바꾸거나, 아래의 장면이나 사진을 모니터에 놓으세요",
    .swapButton = "교체",
    .pondLinkedBadge = "연못 연동",
    .paletteTitle = "테마 속 장면",
    .mainDisplayBadge = "주 모니터",
    .secondaryShortBadge = "보조",
    .secondaryDisplayBadge = "보조 모니터",
    .secondaryIndexedBadge =
        [](std::int64_t n) {
            return concat({"보조 ", Decimal(n)});
        },
    .genericDisplayLabel = "모니터",
    .hoverApplyHintMain = "주 모니터에 적용 · 드래그해 배치",
    .hoverApplyHintSecondary = "보조 모니터에 적용 · 드래그해 배치",
    .hoverApplyHintGeneric = "모니터에 적용 · 드래그해 배치",
    .addPhotoCardTitle = "+ 내 사진 사용",
    .addPhotoCardSubtitle = "클릭하거나 사진 파일을\n위 모니터로 드롭하세요",
    .fishCountInline =
        [](std::int64_t n) {
            return concat({"· 비단잉어 ", Count(AppLanguage::ko, n), "마리"});
        },
    .fishCountCompact =
        [](std::int64_t n) {
            return concat({Count(AppLanguage::ko, n), "마리"});
        },
    .flipButton = "좌우 반전",
    .flippedShortBadge = "반전됨",
    .unflipButton = "반전 해제",
    .restorePanoramaButton = "파노라마 배치 초기화",
    .menuAutoPanorama = "확장 파노라마 장면",
    .menuSameAsMain = "주 모니터와 동일",
    .menuChangePhoto =
        [](std::string_view photo) {
            return concat({"내 사진 변경 (", photo, ")…"});
        },
    .menuChoosePhoto = "내 사진 선택…",
    .dropTargetPrompt = "여기에 놓으면 이 모니터에 적용됩니다",
    .hoverClickOrDropHint = "클릭하여 설정 · 사진/테마 드롭",
    .customPhotoBadge = "내 사진",
    .customPhotoNamed =
        [](std::string_view photo) {
            return concat({"내 사진: ", photo});
        },
    .panoramaSuffix =
        [](std::string_view name) {
            return concat({name, " (파노라마)"});
        },
    .extendedPanoramaFallback = "확장 파노라마",
    .photoEffectModeLabel = "사진 효과",
    .photoEffectOriginalOnly = "사진만",
    .photoEffectParticles = "떠다니는 꽃잎",
    .photoEffectWaterAndKoi = "물결 + 비단잉어",
    .photoApplyAllDisplaysButton = "모든 모니터에 적용",
    .photoRestoreThemeButton = "테마로 되돌리기",
    .photoHorizontalFramingLabel = "구도",
    .photoFramingLeft = "왼쪽",
    .photoFramingRight = "오른쪽",
    .photoWaterLevelLabel = "수위",
    .photoWaterLevelLow = "낮음",
    .photoWaterLevelHigh = "높음",
};

constexpr MonitorStrings kJapanese{
    .sectionTitle = "ディスプレイ配置とシーン割り当て",
    .sectionSubtitle = "ディスプレイをドラッグして入れ替えるか、下のシーンや写真をディスプレイへドロップ",
    .swapButton = "入れ替え",
    .pondLinkedBadge = "池を連動中",
    .paletteTitle = "テーマ内のシーン",
    .mainDisplayBadge = "メインディスプレイ",
    .secondaryShortBadge = "サブ",
    .secondaryDisplayBadge = "サブディスプレイ",
    .secondaryIndexedBadge =
        [](std::int64_t n) {
            return concat({"サブ ", Decimal(n)});
        },
    .genericDisplayLabel = "ディスプレイ",
    .hoverApplyHintMain = "メインディスプレイに適用・ドラッグで配置",
    .hoverApplyHintSecondary = "サブディスプレイに適用・ドラッグで配置",
    .hoverApplyHintGeneric = "ディスプレイに適用・ドラッグで配置",
    .addPhotoCardTitle = "+ 自分の写真を使う",
    .addPhotoCardSubtitle = "クリック、または上のディスプレイへ\n写真をドロップ",
    .fishCountInline =
        [](std::int64_t n) {
            return concat({"・錦鯉 ", Count(AppLanguage::ja, n), "匹"});
        },
    .fishCountCompact =
        [](std::int64_t n) {
            return concat({Count(AppLanguage::ja, n), "匹"});
        },
    .flipButton = "左右反転",
    .flippedShortBadge = "反転中",
    .unflipButton = "反転を解除",
    .restorePanoramaButton = "パノラマ配置をリセット",
    .menuAutoPanorama = "拡張パノラマシーン",
    .menuSameAsMain = "メインディスプレイと同じ",
    .menuChangePhoto =
        [](std::string_view photo) {
            return concat({"写真を変更 (", photo, ")…"});
        },
    .menuChoosePhoto = "自分の写真を選択…",
    .dropTargetPrompt = "ここにドロップしてこのディスプレイに適用",
    .hoverClickOrDropHint = "クリックで設定・写真/テーマをドロップ",
    .customPhotoBadge = "自分の写真",
    .customPhotoNamed =
        [](std::string_view photo) {
            return concat({"写真：", photo});
        },
    .panoramaSuffix =
        [](std::string_view name) {
            return concat({name, "（パノラマ）"});
        },
    .extendedPanoramaFallback = "拡張パノラマ",
    .photoEffectModeLabel = "写真エフェクト",
    .photoEffectOriginalOnly = "写真のみ",
    .photoEffectParticles = "舞い散る花びら",
    .photoEffectWaterAndKoi = "水面＋錦鯉",
    .photoApplyAllDisplaysButton = "すべてのディスプレイに適用",
    .photoRestoreThemeButton = "テーマに戻す",
    .photoHorizontalFramingLabel = "構図",
    .photoFramingLeft = "左寄せ",
    .photoFramingRight = "右寄せ",
    .photoWaterLevelLabel = "水位",
    .photoWaterLevelLow = "低め",
    .photoWaterLevelHigh = "高め",
};

constexpr MonitorStrings kSimplifiedChinese{
    .sectionTitle = "显示器布局与场景分配",
    .sectionSubtitle = "拖动显示器即可互换，或将下方任意场景或照片拖放到显示器上",
    .swapButton = "互换",
    .pondLinkedBadge = "池塘联动",
    .paletteTitle = "主题内场景",
    .mainDisplayBadge = "主显示器",
    .secondaryShortBadge = "副屏",
    .secondaryDisplayBadge = "副显示器",
    .secondaryIndexedBadge =
        [](std::int64_t n) {
            return concat({"显示器 ", Decimal(n)});
        },
    .genericDisplayLabel = "显示器",
    .hoverApplyHintMain = "应用至主显示器 · 可拖动放置",
    .hoverApplyHintSecondary = "应用至副显示器 · 可拖动放置",
    .hoverApplyHintGeneric = "应用至显示器 · 可拖动放置",
    .addPhotoCardTitle = "+ 使用自定义照片",
    .addPhotoCardSubtitle = "点击选择，或将照片\n拖放到上方显示器",
    .fishCountInline =
        [](std::int64_t n) {
            return concat({"· ", Count(AppLanguage::zhHans, n), " 尾锦鲤"});
        },
    .fishCountCompact =
        [](std::int64_t n) {
            return concat({Count(AppLanguage::zhHans, n), " 尾"});
        },
    .flipButton = "水平翻转",
    .flippedShortBadge = "已翻转",
    .unflipButton = "取消翻转",
    .restorePanoramaButton = "重置全景布局",
    .menuAutoPanorama = "扩展全景场景",
    .menuSameAsMain = "与主显示器相同",
    .menuChangePhoto =
        [](std::string_view photo) {
            return concat({"更换照片（", photo, "）…"});
        },
    .menuChoosePhoto = "选择自定义照片…",
    .dropTargetPrompt = "拖放到此处即可应用到此显示器",
    .hoverClickOrDropHint = "点击配置 · 拖入照片/主题",
    .customPhotoBadge = "自定义照片",
    .customPhotoNamed =
        [](std::string_view photo) {
            return concat({"照片：", photo});
        },
    .panoramaSuffix =
        [](std::string_view name) {
            return concat({name, "（全景）"});
        },
    .extendedPanoramaFallback = "扩展全景",
    .photoEffectModeLabel = "照片效果",
    .photoEffectOriginalOnly = "仅照片",
    .photoEffectParticles = "飘落花瓣",
    .photoEffectWaterAndKoi = "水波 + 锦鲤",
    .photoApplyAllDisplaysButton = "应用到所有显示器",
    .photoRestoreThemeButton = "恢复主题",
    .photoHorizontalFramingLabel = "取景",
    .photoFramingLeft = "靠左",
    .photoFramingRight = "靠右",
    .photoWaterLevelLabel = "水位",
    .photoWaterLevelLow = "低",
    .photoWaterLevelHigh = "高",
};

constexpr MonitorStrings kTraditionalChinese{
    .sectionTitle = "顯示器配置與場景指定",
    .sectionSubtitle = "拖曳顯示器即可互換，或將下方任一場景或照片拖放至顯示器",
    .swapButton = "互換",
    .pondLinkedBadge = "池塘連動",
    .paletteTitle = "主題內場景",
    .mainDisplayBadge = "主顯示器",
    .secondaryShortBadge = "副顯示器",
    .secondaryDisplayBadge = "輔助顯示器",
    .secondaryIndexedBadge =
        [](std::int64_t n) {
            return concat({"顯示器 ", Decimal(n)});
        },
    .genericDisplayLabel = "顯示器",
    .hoverApplyHintMain = "套用至主顯示器 · 可拖曳配置",
    .hoverApplyHintSecondary = "套用至輔助顯示器 · 可拖曳配置",
    .hoverApplyHintGeneric = "套用至顯示器 · 可拖曳配置",
    .addPhotoCardTitle = "+ 使用自訂照片",
    .addPhotoCardSubtitle = "點按以選擇照片，或將圖檔\n拖放至上方顯示器",
    .fishCountInline =
        [](std::int64_t n) {
            return concat({"· 錦鯉 ", Count(AppLanguage::zhHant, n), " 尾"});
        },
    .fishCountCompact =
        [](std::int64_t n) {
            return concat({Count(AppLanguage::zhHant, n), " 尾"});
        },
    .flipButton = "水平翻轉",
    .flippedShortBadge = "已翻轉",
    .unflipButton = "取消翻轉",
    .restorePanoramaButton = "重設全景配置",
    .menuAutoPanorama = "延伸全景場景",
    .menuSameAsMain = "與主顯示器相同",
    .menuChangePhoto =
        [](std::string_view photo) {
            return concat({"更換照片（", photo, "）…"});
        },
    .menuChoosePhoto = "選擇自訂照片…",
    .dropTargetPrompt = "拖放至此即可套用至此顯示器",
    .hoverClickOrDropHint = "點按設定 · 拖放照片/主題",
    .customPhotoBadge = "自訂照片",
    .customPhotoNamed =
        [](std::string_view photo) {
            return concat({"照片：", photo});
        },
    .panoramaSuffix =
        [](std::string_view name) {
            return concat({name, "（全景）"});
        },
    .extendedPanoramaFallback = "延伸全景",
    .photoEffectModeLabel = "照片效果",
    .photoEffectOriginalOnly = "僅照片",
    .photoEffectParticles = "飄落花瓣",
    .photoEffectWaterAndKoi = "水波漣漪 + 錦鯉",
    .photoApplyAllDisplaysButton = "套用至所有顯示器",
    .photoRestoreThemeButton = "還原主題",
    .photoHorizontalFramingLabel = "取景",
    .photoFramingLeft = "靠左",
    .photoFramingRight = "靠右",
    .photoWaterLevelLabel = "水位",
    .photoWaterLevelLow = "低",
    .photoWaterLevelHigh = "高",
};

constexpr MonitorStrings kGerman{
    .sectionTitle = "Display-Anordnung & Szenenzuweisung",
    .sectionSubtitle =
        "Displays zum Tauschen ziehen oder eine Szene bzw. ein Foto von unten auf ein Display ziehen",
    .swapButton = "Tauschen",
    .pondLinkedBadge = "Teich gekoppelt",
    .paletteTitle = "Szenen im Thema",
    .mainDisplayBadge = "Hauptdisplay",
    .secondaryShortBadge = "Zweitdisplay",
    .secondaryDisplayBadge = "Zweitdisplay",
    .secondaryIndexedBadge =
        [](std::int64_t n) {
            return concat({"Display ", Decimal(n)});
        },
    .genericDisplayLabel = "Display",
    .hoverApplyHintMain = "Auf das Hauptdisplay anwenden · Zum Platzieren ziehen",
    .hoverApplyHintSecondary = "Auf das Zweitdisplay anwenden · Zum Platzieren ziehen",
    .hoverApplyHintGeneric = "Auf das Display anwenden · Zum Platzieren ziehen",
    .addPhotoCardTitle = "+ Eigenes Foto verwenden",
    .addPhotoCardSubtitle = "Klicken oder Foto oben\nauf ein Display ziehen",
    .fishCountInline =
        [](std::int64_t n) {
            return concat({"· ", Count(AppLanguage::de, n), " Koi"});
        },
    .fishCountCompact =
        [](std::int64_t n) {
            return concat({Count(AppLanguage::de, n), " Koi"});
        },
    .flipButton = "Horizontal spiegeln",
    .flippedShortBadge = "Gespiegelt",
    .unflipButton = "Spiegelung aufheben",
    .restorePanoramaButton = "Panorama-Anordnung zurücksetzen",
    .menuAutoPanorama = "Erweiterte Panoramaszene",
    .menuSameAsMain = "Wie Hauptdisplay",
    .menuChangePhoto =
        [](std::string_view photo) {
            return concat({"Foto ändern (", photo, ")…"});
        },
    .menuChoosePhoto = "Eigenes Foto auswählen…",
    .dropTargetPrompt = "Hier ablegen, um es auf dieses Display anzuwenden",
    .hoverClickOrDropHint = "Zum Einrichten klicken · Foto/Thema ablegen",
    .customPhotoBadge = "Eigenes Foto",
    .customPhotoNamed =
        [](std::string_view photo) {
            return concat({"Foto: ", photo});
        },
    .panoramaSuffix =
        [](std::string_view name) {
            return concat({name, " (Panorama)"});
        },
    .extendedPanoramaFallback = "Erweitertes Panorama",
    .photoEffectModeLabel = "Fotoeffekte",
    .photoEffectOriginalOnly = "Nur Foto",
    .photoEffectParticles = "Schwebende Blüten",
    .photoEffectWaterAndKoi = "Wasser + Koi",
    .photoApplyAllDisplaysButton = "Auf alle Displays anwenden",
    .photoRestoreThemeButton = "Thema wiederherstellen",
    .photoHorizontalFramingLabel = "Bildausschnitt",
    .photoFramingLeft = "Links",
    .photoFramingRight = "Rechts",
    .photoWaterLevelLabel = "Wasserstand",
    .photoWaterLevelLow = "Niedrig",
    .photoWaterLevelHigh = "Hoch",
};

constexpr MonitorStrings kFrench{
    .sectionTitle = "Disposition des écrans et attribution des scènes",
    .sectionSubtitle = "Faites glisser les écrans pour les échanger, ou déposez une scène ou une photo "
                       "ci-dessous sur un écran",
    .swapButton = "Échanger",
    .pondLinkedBadge = "Bassin lié",
    .paletteTitle = "Scènes du thème",
    .mainDisplayBadge = "Écran principal",
    .secondaryShortBadge = "Secondaire",
    .secondaryDisplayBadge = "Écran secondaire",
    .secondaryIndexedBadge =
        [](std::int64_t n) {
            return concat({"Écran ", Decimal(n)});
        },
    .genericDisplayLabel = "Écran",
    .hoverApplyHintMain = "Appliquer à l’écran principal · Glisser pour placer",
    .hoverApplyHintSecondary = "Appliquer à l’écran secondaire · Glisser pour placer",
    .hoverApplyHintGeneric = "Appliquer à l’écran · Glisser pour placer",
    .addPhotoCardTitle = "+ Utiliser une photo personnelle",
    .addPhotoCardSubtitle = "Cliquez ou déposez\nune photo sur un écran",
    .fishCountInline =
        [](std::int64_t n) {
            return concat({"· ", Count(AppLanguage::fr, n), plural(AppLanguage::fr, n, " koï", " koïs")});
        },
    .fishCountCompact =
        [](std::int64_t n) {
            return concat({Count(AppLanguage::fr, n), plural(AppLanguage::fr, n, " koï", " koïs")});
        },
    .flipButton = "Inverser horizontalement",
    .flippedShortBadge = "Inversé",
    .unflipButton = "Annuler l’inversion",
    .restorePanoramaButton = "Réinitialiser le panorama",
    .menuAutoPanorama = "Scène panoramique étendue",
    .menuSameAsMain = "Identique à l’écran principal",
    .menuChangePhoto =
        [](std::string_view photo) {
            return concat({"Changer de photo (", photo, ")…"});
        },
    .menuChoosePhoto = "Choisir une photo personnelle…",
    .dropTargetPrompt = "Déposez ici pour appliquer à cet écran",
    .hoverClickOrDropHint = "Cliquer pour configurer · Déposer une photo ou un thème",
    .customPhotoBadge = "Photo personnelle",
    .customPhotoNamed =
        [](std::string_view photo) {
            return concat({"Photo : ", photo});
        },
    .panoramaSuffix =
        [](std::string_view name) {
            return concat({name, " (Panorama)"});
        },
    .extendedPanoramaFallback = "Panorama étendu",
    .photoEffectModeLabel = "Effets photo",
    .photoEffectOriginalOnly = "Photo seule",
    .photoEffectParticles = "Pétales flottants",
    .photoEffectWaterAndKoi = "Eau + Koïs",
    .photoApplyAllDisplaysButton = "Appliquer à tous les écrans",
    .photoRestoreThemeButton = "Restaurer le thème",
    .photoHorizontalFramingLabel = "Cadrage",
    .photoFramingLeft = "Gauche",
    .photoFramingRight = "Droite",
    .photoWaterLevelLabel = "Niveau de l’eau",
    .photoWaterLevelLow = "Bas",
    .photoWaterLevelHigh = "Haut",
};

constexpr MonitorStrings kSpanish{
    .sectionTitle = "Disposición de pantallas y asignación de escenas",
    .sectionSubtitle =
        "Arrastra las pantallas para intercambiarlas o suelta una escena o foto de abajo en una pantalla",
    .swapButton = "Intercambiar",
    .pondLinkedBadge = "Estanque conectado",
    .paletteTitle = "Escenas del tema",
    .mainDisplayBadge = "Pantalla principal",
    .secondaryShortBadge = "Secundaria",
    .secondaryDisplayBadge = "Pantalla secundaria",
    .secondaryIndexedBadge =
        [](std::int64_t n) {
            return concat({"Pantalla ", Decimal(n)});
        },
    .genericDisplayLabel = "Pantalla",
    .hoverApplyHintMain = "Aplicar a la pantalla principal · Arrastra para colocar",
    .hoverApplyHintSecondary = "Aplicar a la pantalla secundaria · Arrastra para colocar",
    .hoverApplyHintGeneric = "Aplicar a la pantalla · Arrastra para colocar",
    .addPhotoCardTitle = "+ Usar foto personalizada",
    .addPhotoCardSubtitle = "Haz clic o suelta una foto\nen una pantalla de arriba",
    .fishCountInline =
        [](std::int64_t n) {
            return concat({"· ", Count(AppLanguage::es, n), plural(AppLanguage::es, n, " koi", " kois")});
        },
    .fishCountCompact =
        [](std::int64_t n) {
            return concat({Count(AppLanguage::es, n), plural(AppLanguage::es, n, " koi", " kois")});
        },
    .flipButton = "Voltear horizontalmente",
    .flippedShortBadge = "Volteada",
    .unflipButton = "Deshacer volteo",
    .restorePanoramaButton = "Restablecer disposición panorámica",
    .menuAutoPanorama = "Escena panorámica extendida",
    .menuSameAsMain = "Igual que la pantalla principal",
    .menuChangePhoto =
        [](std::string_view photo) {
            return concat({"Cambiar foto (", photo, ")…"});
        },
    .menuChoosePhoto = "Elegir foto personalizada…",
    .dropTargetPrompt = "Suelta aquí para aplicar a esta pantalla",
    .hoverClickOrDropHint = "Haz clic para configurar · Suelta una foto o un tema",
    .customPhotoBadge = "Foto personalizada",
    .customPhotoNamed =
        [](std::string_view photo) {
            return concat({"Foto: ", photo});
        },
    .panoramaSuffix =
        [](std::string_view name) {
            return concat({name, " (Panorámica)"});
        },
    .extendedPanoramaFallback = "Panorámica extendida",
    .photoEffectModeLabel = "Efectos de foto",
    .photoEffectOriginalOnly = "Solo la foto",
    .photoEffectParticles = "Pétalos flotantes",
    .photoEffectWaterAndKoi = "Agua + Koi",
    .photoApplyAllDisplaysButton = "Aplicar a todas las pantallas",
    .photoRestoreThemeButton = "Restaurar tema",
    .photoHorizontalFramingLabel = "Encuadre",
    .photoFramingLeft = "Izquierda",
    .photoFramingRight = "Derecha",
    .photoWaterLevelLabel = "Nivel del agua",
    .photoWaterLevelLow = "Bajo",
    .photoWaterLevelHigh = "Alto",
};

constexpr MonitorStrings kBrazilianPortuguese{
    .sectionTitle = "Disposição das telas e atribuição de cenas",
    .sectionSubtitle = "Arraste as telas para trocá-las ou solte uma cena ou foto abaixo em uma tela",
    .swapButton = "Trocar",
    .pondLinkedBadge = "Lago vinculado",
    .paletteTitle = "Cenas do tema",
    .mainDisplayBadge = "Tela principal",
    .secondaryShortBadge = "Secundária",
    .secondaryDisplayBadge = "Tela secundária",
    .secondaryIndexedBadge =
        [](std::int64_t n) {
            return concat({"Tela ", Decimal(n)});
        },
    .genericDisplayLabel = "Tela",
    .hoverApplyHintMain = "Aplicar na tela principal · Arraste para posicionar",
    .hoverApplyHintSecondary = "Aplicar na tela secundária · Arraste para posicionar",
    .hoverApplyHintGeneric = "Aplicar na tela · Arraste para posicionar",
    .addPhotoCardTitle = "+ Usar minha foto",
    .addPhotoCardSubtitle = "Clique ou solte uma foto\nem uma tela acima",
    .fishCountInline =
        [](std::int64_t n) {
            return concat(
                {"· ", Count(AppLanguage::ptBR, n), plural(AppLanguage::ptBR, n, " carpa", " carpas")});
        },
    .fishCountCompact =
        [](std::int64_t n) {
            return concat({Count(AppLanguage::ptBR, n), plural(AppLanguage::ptBR, n, " carpa", " carpas")});
        },
    .flipButton = "Espelhar horizontalmente",
    .flippedShortBadge = "Espelhada",
    .unflipButton = "Desfazer espelhamento",
    .restorePanoramaButton = "Redefinir disposição panorâmica",
    .menuAutoPanorama = "Cena panorâmica estendida",
    .menuSameAsMain = "Igual à tela principal",
    .menuChangePhoto =
        [](std::string_view photo) {
            return concat({"Trocar foto (", photo, ")…"});
        },
    .menuChoosePhoto = "Escolher minha foto…",
    .dropTargetPrompt = "Solte aqui para aplicar nesta tela",
    .hoverClickOrDropHint = "Clique para configurar · Solte foto/tema",
    .customPhotoBadge = "Minha foto",
    .customPhotoNamed =
        [](std::string_view photo) {
            return concat({"Foto: ", photo});
        },
    .panoramaSuffix =
        [](std::string_view name) {
            return concat({name, " (panorama)"});
        },
    .extendedPanoramaFallback = "Panorama estendido",
    .photoEffectModeLabel = "Efeitos da foto",
    .photoEffectOriginalOnly = "Somente a foto",
    .photoEffectParticles = "Pétalas flutuantes",
    .photoEffectWaterAndKoi = "Água + carpas",
    .photoApplyAllDisplaysButton = "Aplicar em todas as telas",
    .photoRestoreThemeButton = "Restaurar tema",
    .photoHorizontalFramingLabel = "Enquadramento",
    .photoFramingLeft = "Esquerda",
    .photoFramingRight = "Direita",
    .photoWaterLevelLabel = "Nível da água",
    .photoWaterLevelLow = "Baixo",
    .photoWaterLevelHigh = "Alto",
};

constexpr MonitorStrings kItalian{
    .sectionTitle = "Disposizione schermi e assegnazione scene",
    .sectionSubtitle =
        "Trascina gli schermi per scambiarli o rilascia una scena o una foto qui sotto su uno schermo",
    .swapButton = "Scambia",
    .pondLinkedBadge = "Laghetto condiviso",
    .paletteTitle = "Scene del tema",
    .mainDisplayBadge = "Schermo principale",
    .secondaryShortBadge = "Secondario",
    .secondaryDisplayBadge = "Schermo secondario",
    .secondaryIndexedBadge =
        [](std::int64_t n) {
            return concat({"Schermo ", Decimal(n)});
        },
    .genericDisplayLabel = "Schermo",
    .hoverApplyHintMain = "Applica allo schermo principale · Trascina per posizionare",
    .hoverApplyHintSecondary = "Applica allo schermo secondario · Trascina per posizionare",
    .hoverApplyHintGeneric = "Applica allo schermo · Trascina per posizionare",
    .addPhotoCardTitle = "+ Usa foto personale",
    .addPhotoCardSubtitle = "Fai clic o rilascia una foto\nsu uno schermo qui sopra",
    .fishCountInline =
        [](std::int64_t n) {
            return concat({"· ", Count(AppLanguage::it, n), " koi"});
        },
    .fishCountCompact =
        [](std::int64_t n) {
            return concat({Count(AppLanguage::it, n), " koi"});
        },
    .flipButton = "Rifletti orizzontalmente",
    .flippedShortBadge = "Riflesso",
    .unflipButton = "Annulla riflessione",
    .restorePanoramaButton = "Ripristina disposizione panoramica",
    .menuAutoPanorama = "Scena panoramica estesa",
    .menuSameAsMain = "Uguale allo schermo principale",
    .menuChangePhoto =
        [](std::string_view photo) {
            return concat({"Cambia foto (", photo, ")…"});
        },
    .menuChoosePhoto = "Scegli foto personale…",
    .dropTargetPrompt = "Rilascia qui per applicare a questo schermo",
    .hoverClickOrDropHint = "Fai clic per configurare · Rilascia foto/tema",
    .customPhotoBadge = "Foto personale",
    .customPhotoNamed =
        [](std::string_view photo) {
            return concat({"Foto: ", photo});
        },
    .panoramaSuffix =
        [](std::string_view name) {
            return concat({name, " (Panorama)"});
        },
    .extendedPanoramaFallback = "Panorama esteso",
    .photoEffectModeLabel = "Effetti foto",
    .photoEffectOriginalOnly = "Solo foto",
    .photoEffectParticles = "Petali fluttuanti",
    .photoEffectWaterAndKoi = "Acqua + Koi",
    .photoApplyAllDisplaysButton = "Applica a tutti gli schermi",
    .photoRestoreThemeButton = "Ripristina tema",
    .photoHorizontalFramingLabel = "Inquadratura",
    .photoFramingLeft = "Sinistra",
    .photoFramingRight = "Destra",
    .photoWaterLevelLabel = "Livello dell’acqua",
    .photoWaterLevelLow = "Basso",
    .photoWaterLevelHigh = "Alto",
};

} // namespace

MonitorStrings makeMonitorStrings(AppLanguage language) {
    return tableForLanguage(language, kEnglish, kKorean, kJapanese, kSimplifiedChinese, kTraditionalChinese,
                            kGerman, kFrench, kSpanish, kBrazilianPortuguese, kItalian);
}

void visitTexts(const MonitorStrings& s, const LocaleTextVisitor& visit) {
    visit("sectionTitle", s.sectionTitle);
    visit("sectionSubtitle", s.sectionSubtitle);
    visit("swapButton", s.swapButton);
    visit("pondLinkedBadge", s.pondLinkedBadge);
    visit("paletteTitle", s.paletteTitle);
    visit("mainDisplayBadge", s.mainDisplayBadge);
    visit("secondaryShortBadge", s.secondaryShortBadge);
    visit("secondaryDisplayBadge", s.secondaryDisplayBadge);
    visit("genericDisplayLabel", s.genericDisplayLabel);
    visit("hoverApplyHintMain", s.hoverApplyHintMain);
    visit("hoverApplyHintSecondary", s.hoverApplyHintSecondary);
    visit("hoverApplyHintGeneric", s.hoverApplyHintGeneric);
    visit("addPhotoCardTitle", s.addPhotoCardTitle);
    visit("addPhotoCardSubtitle", s.addPhotoCardSubtitle);
    visit("flipButton", s.flipButton);
    visit("flippedShortBadge", s.flippedShortBadge);
    visit("unflipButton", s.unflipButton);
    visit("restorePanoramaButton", s.restorePanoramaButton);
    visit("menuAutoPanorama", s.menuAutoPanorama);
    visit("menuSameAsMain", s.menuSameAsMain);
    visit("menuChoosePhoto", s.menuChoosePhoto);
    visit("dropTargetPrompt", s.dropTargetPrompt);
    visit("hoverClickOrDropHint", s.hoverClickOrDropHint);
    visit("customPhotoBadge", s.customPhotoBadge);
    visit("extendedPanoramaFallback", s.extendedPanoramaFallback);
    visit("photoEffectModeLabel", s.photoEffectModeLabel);
    visit("photoEffectOriginalOnly", s.photoEffectOriginalOnly);
    visit("photoEffectParticles", s.photoEffectParticles);
    visit("photoEffectWaterAndKoi", s.photoEffectWaterAndKoi);
    visit("photoApplyAllDisplaysButton", s.photoApplyAllDisplaysButton);
    visit("photoRestoreThemeButton", s.photoRestoreThemeButton);
    visit("photoHorizontalFramingLabel", s.photoHorizontalFramingLabel);
    visit("photoFramingLeft", s.photoFramingLeft);
    visit("photoFramingRight", s.photoFramingRight);
    visit("photoWaterLevelLabel", s.photoWaterLevelLabel);
    visit("photoWaterLevelLow", s.photoWaterLevelLow);
    visit("photoWaterLevelHigh", s.photoWaterLevelHigh);
}

void visitLists(const MonitorStrings&, const LocaleListVisitor&) {}

} // namespace app_locale
