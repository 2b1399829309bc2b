#include "shared/localization/AppLocaleStrings+DefaultControls.h"
#include "shared/localization/LocaleFormat.h"

#include <string_view>

namespace app_locale {
namespace {

using std::string_view;

constexpr string_view kEnglishWaterRain[] = {"Gentle Outdoor Rain", "Raindrops on Eaves",
                                             "Lakeside Sunshower"};
constexpr string_view kEnglishIndoorRain[] = {"Quiet Night Street Rain", "Raindrops on Window Sill",
                                              "Cozy Indoor Drizzle"};

constexpr DefaultThemeControlStrings kEnglish{
    .waterVisualSubtitle = "Fine-tune color mood, weather, and particle effects in real time",
    .waterPresetTitle = "Lighting & Water Shimmer Mood",
    .waterRainToggle = "Night Rain & Ripples",
    .waterSecondaryToggle = "Falling 4K Sakura Petals",
    .waterActionButton = "Send Night Breeze",
    .waterRainSlider = "Raindrop Ripple Intensity",
    .waterSecondarySlider = "Sakura Petal Scale",
    .waterMasterAudioSubtitle = "Real-time acoustic droplet, night rain & moonlit spatial audio engine",
    .waterInstrumentSubtitle = "Choose melodic timbre for built-in pieces & water touches",
    .waterMixerSubtitle = "Balance water droplets, moonlit resonance, and night rain ambience",
    .waterTouchSound = "Water Touch & Droplets",
    .waterCelestialSound = "Moonlight Chimes & Breeze",
    .waterRainSound = "Night Rain Ambience",
    .waterRainStyles = kEnglishWaterRain,
    .waterMusicReactive = "Breathe moonlit shimmer & gentle waves in sync with music",
    .indoorVisualSubtitle = "Customize ambient lighting and interactive scene effects in real time",
    .indoorPresetTitle = "Window Glow & Bokeh Mood",
    .indoorRainToggle = "Window Raindrops & Fog",
    .indoorSecondaryToggle = "Rising Coffee Steam",
    .indoorActionButton = "Brew Fresh Steam",
    .indoorRainSlider = "Window Fog & Rain Density",
    .indoorSecondarySlider = "Coffee Steam Wisps",
    .indoorMasterAudioSubtitle = "Real-time window rain ASMR, glass touch & lo-fi melody engine",
    .indoorInstrumentSubtitle = "Choose melodic timbre for background music & window touches",
    .indoorMixerSubtitle = "Balance window touch sounds and cozy night rain ambience",
    .indoorTouchSound = "Window Wipe & Cup Touch",
    .indoorCelestialSound = "Moonlight Chimes & Breeze",
    .indoorRainSound = "Window Rain Ambience",
    .indoorRainStyles = kEnglishIndoorRain,
    .indoorMusicReactive = "Pulse window bokeh glow gently in sync with music",
    .defaultPrimarySceneLabel = "Main Scene",
    .defaultSecondarySceneLabel = "Extended Panorama Scene",
};

constexpr string_view kKoreanWaterRain[] = {"차분한 야외 밤비", "우산·처마 토독 빗방울",
                                            "호숫가 물결 & 여우비"};
constexpr string_view kKoreanIndoorRain[] = {"차분한 밤거리 빗소리", "창틀·처마 토독 빗방울",
                                             "아늑한 창가 이슬비"};

constexpr DefaultThemeControlStrings kKorean{
    .waterVisualSubtitle = "색감 무드, 날씨, 파티클 효과를 실시간으로 세밀하게 조정합니다",
    .waterPresetTitle = "조명 · 물결 반짝임 무드",
    .waterRainToggle = "밤비 & 물결",
    .waterSecondaryToggle = "4K 벚꽃잎 낙하",
    .waterActionButton = "밤바람 보내기",
    .waterRainSlider = "빗방울 물결 세기",
    .waterSecondarySlider = "벚꽃잎 크기",
    .waterMasterAudioSubtitle = "물방울 · 밤비 · 달빛 공간 음향 실시간 합성 엔진",
    .waterInstrumentSubtitle = "내장 곡과 물 터치에 쓸 멜로디 음색을 선택합니다",
    .waterMixerSubtitle = "물방울, 달빛 공명, 밤비 배경음의 균형을 맞춥니다",
    .waterTouchSound = "물 터치 & 물방울",
    .waterCelestialSound = "달빛 공명 · 밤바람 풍경",
    .waterRainSound = "밤비 배경 ASMR",
    .waterRainStyles = kKoreanWaterRain,
    .waterMusicReactive = "음악에 맞춰 달빛 반짝임과 잔잔한 물결이 숨 쉬듯 움직입니다",
    .indoorVisualSubtitle = "주변 조명과 인터랙티브 장면 효과를 실시간으로 조정합니다",
    .indoorPresetTitle = "창가 조명 · 보케 컬러 무드",
    .indoorRainToggle = "창가 빗방울 & 김서림",
    .indoorSecondaryToggle = "피어오르는 커피 김",
    .indoorActionButton = "커피 새로 내리기",
    .indoorRainSlider = "창 김서림 · 빗방울 밀도",
    .indoorSecondarySlider = "커피 김 줄기",
    .indoorMasterAudioSubtitle = "창가 빗소리 ASMR · 빗방울 터치 · 로파이 멜로디 실시간 합성 엔진",
    .indoorInstrumentSubtitle = "배경 음악과 창가 터치에 쓸 멜로디 음색을 선택합니다",
    .indoorMixerSubtitle = "창가 터치 사운드와 아늑한 밤비 배경음의 균형을 맞춥니다",
    .indoorTouchSound = "창 닦기 & 컵 터치",
    .indoorCelestialSound = "달빛 공명 · 밤바람 풍경",
    .indoorRainSound = "창가 밤비 ASMR",
    .indoorRainStyles = kKoreanIndoorRain,
    .indoorMusicReactive = "음악에 맞춰 창가 보케 불빛이 은은하게 맥동합니다",
    .defaultPrimarySceneLabel = "주 장면",
    .defaultSecondarySceneLabel = "확장 파노라마 장면",
};

constexpr string_view kJapaneseWaterRain[] = {"静かな屋外の夜雨", "軒先を打つ雨音", "湖畔の波音と天気雨"};
constexpr string_view kJapaneseIndoorRain[] = {"静かな夜の街の雨音", "窓枠を叩く雨粒", "心地よい窓辺の霧雨"};

constexpr DefaultThemeControlStrings kJapanese{
    .waterVisualSubtitle = "色調ムード・天候・パーティクル効果をリアルタイムで微調整",
    .waterPresetTitle = "灯りと水面のきらめきムード",
    .waterRainToggle = "夜雨と波紋",
    .waterSecondaryToggle = "舞い散る 4K 桜の花びら",
    .waterActionButton = "夜風を送る",
    .waterRainSlider = "雨粒の波紋の強さ",
    .waterSecondarySlider = "桜の花びらの大きさ",
    .waterMasterAudioSubtitle = "水滴・夜雨・月光の空間音響のリアルタイム合成",
    .waterInstrumentSubtitle = "内蔵曲と水面タッチの旋律の音色を選択",
    .waterMixerSubtitle = "水滴・月光の響き・夜雨の環境音のバランスを調整",
    .waterTouchSound = "水面タッチと水滴",
    .waterCelestialSound = "月光の響き・夜風の風鈴",
    .waterRainSound = "夜雨の環境音 ASMR",
    .waterRainStyles = kJapaneseWaterRain,
    .waterMusicReactive = "音楽に合わせて月光のきらめきと穏やかな波が呼吸するように揺れます",
    .indoorVisualSubtitle = "環境光とインタラクティブなシーン効果をリアルタイムで調整",
    .indoorPresetTitle = "窓辺の灯りと玉ボケムード",
    .indoorRainToggle = "窓の雨粒と曇り",
    .indoorSecondaryToggle = "立ちのぼるコーヒーの湯気",
    .indoorActionButton = "コーヒーを淹れる",
    .indoorRainSlider = "窓の曇りと雨の密度",
    .indoorSecondarySlider = "コーヒーの湯気の筋",
    .indoorMasterAudioSubtitle = "窓辺の雨音 ASMR・ガラスタッチ・ローファイ旋律のリアルタイム合成",
    .indoorInstrumentSubtitle = "BGM と窓辺タッチの旋律の音色を選択",
    .indoorMixerSubtitle = "窓辺タッチの音と心地よい夜雨の環境音のバランスを調整",
    .indoorTouchSound = "窓拭きとカップのタッチ",
    .indoorCelestialSound = "月光の響き・夜風の風鈴",
    .indoorRainSound = "窓辺の夜雨 ASMR",
    .indoorRainStyles = kJapaneseIndoorRain,
    .indoorMusicReactive = "音楽に合わせて窓辺の玉ボケの灯りがやさしく脈打ちます",
    .defaultPrimarySceneLabel = "メインシーン",
    .defaultSecondarySceneLabel = "拡張パノラマシーン",
};

constexpr string_view kSimplifiedChineseWaterRain[] = {"静谧户外夜雨", "屋檐伞面雨滴", "湖畔微澜太阳雨"};
constexpr string_view kSimplifiedChineseIndoorRain[] = {"静谧夜街细雨", "窗台屋檐落雨", "温馨室内微雨"};

constexpr DefaultThemeControlStrings kSimplifiedChinese{
    .waterVisualSubtitle = "实时微调色彩氛围、天气与粒子效果",
    .waterPresetTitle = "灯光与水面波光氛围",
    .waterRainToggle = "夜雨与涟漪",
    .waterSecondaryToggle = "4K 樱花花瓣飘落",
    .waterActionButton = "送来夜风",
    .waterRainSlider = "雨滴涟漪强度",
    .waterSecondarySlider = "樱花花瓣大小",
    .waterMasterAudioSubtitle = "水滴、夜雨与月光空间音效实时合成引擎",
    .waterInstrumentSubtitle = "为内置曲目与水面轻触选择旋律音色",
    .waterMixerSubtitle = "平衡水滴、月光共鸣与夜雨环境音",
    .waterTouchSound = "水面轻触与水滴",
    .waterCelestialSound = "月光共鸣与夜风风铃",
    .waterRainSound = "夜雨环境白噪音",
    .waterRainStyles = kSimplifiedChineseWaterRain,
    .waterMusicReactive = "月光波光与柔和水波随音乐律动",
    .indoorVisualSubtitle = "实时自定义环境光与互动场景效果",
    .indoorPresetTitle = "窗畔灯光与散景氛围",
    .indoorRainToggle = "窗上雨滴与雾气",
    .indoorSecondaryToggle = "袅袅咖啡热气",
    .indoorActionButton = "冲一杯热气腾腾的咖啡",
    .indoorRainSlider = "窗户雾气与雨量密度",
    .indoorSecondarySlider = "咖啡热气缕数",
    .indoorMasterAudioSubtitle = "窗畔夜雨白噪音、玻璃轻触与 Lo-Fi 旋律实时合成引擎",
    .indoorInstrumentSubtitle = "为背景音乐与窗边轻触选择旋律音色",
    .indoorMixerSubtitle = "平衡窗边轻触音效与温馨夜雨环境音",
    .indoorTouchSound = "擦拭窗户与轻碰杯子",
    .indoorCelestialSound = "月光共鸣与夜风风铃",
    .indoorRainSound = "窗畔夜雨环境音",
    .indoorRainStyles = kSimplifiedChineseIndoorRain,
    .indoorMusicReactive = "窗边散景光晕随音乐轻柔律动",
    .defaultPrimarySceneLabel = "主场景",
    .defaultSecondarySceneLabel = "扩展全景场景",
};

constexpr string_view kTraditionalChineseWaterRain[] = {"靜謐戶外夜雨", "屋簷傘面滴答雨聲", "湖畔水波與微雨"};
constexpr string_view kTraditionalChineseIndoorRain[] = {"靜謐夜街雨聲", "窗台屋簷滴答雨聲", "溫馨室內微雨"};

constexpr DefaultThemeControlStrings kTraditionalChinese{
    .waterVisualSubtitle = "即時微調色彩氛圍、天氣與粒子效果",
    .waterPresetTitle = "燈光與水面波光氛圍",
    .waterRainToggle = "夜雨與漣漪",
    .waterSecondaryToggle = "飄落 4K 櫻花花瓣",
    .waterActionButton = "吹送夜風",
    .waterRainSlider = "雨滴漣漪強度",
    .waterSecondarySlider = "櫻花花瓣大小",
    .waterMasterAudioSubtitle = "即時合成水滴、夜雨與月光空間音效引擎",
    .waterInstrumentSubtitle = "為內建曲目與水面輕觸選擇旋律音色",
    .waterMixerSubtitle = "調整水滴、月光共鳴與夜雨環境音的平衡",
    .waterTouchSound = "水面輕觸與水滴",
    .waterCelestialSound = "月光共鳴與夜風風鈴",
    .waterRainSound = "夜雨環境 ASMR",
    .waterRainStyles = kTraditionalChineseWaterRain,
    .waterMusicReactive = "月光波光與柔和水波隨音樂律動",
    .indoorVisualSubtitle = "即時自訂環境光與互動場景效果",
    .indoorPresetTitle = "窗邊暖光與散景氛圍",
    .indoorRainToggle = "窗上雨滴與霧氣",
    .indoorSecondaryToggle = "裊裊咖啡熱氣",
    .indoorActionButton = "沖一杯熱氣騰騰的咖啡",
    .indoorRainSlider = "窗戶霧氣與雨量密度",
    .indoorSecondarySlider = "咖啡熱氣縷數",
    .indoorMasterAudioSubtitle = "即時合成窗邊雨聲 ASMR、玻璃窗輕觸與 Lo-Fi 旋律引擎",
    .indoorInstrumentSubtitle = "為背景音樂與窗邊輕觸選擇旋律音色",
    .indoorMixerSubtitle = "調整窗邊輕觸音效與溫馨夜雨環境音的平衡",
    .indoorTouchSound = "擦拭窗戶與輕碰杯子",
    .indoorCelestialSound = "月光共鳴與夜風風鈴",
    .indoorRainSound = "窗邊夜雨 ASMR",
    .indoorRainStyles = kTraditionalChineseIndoorRain,
    .indoorMusicReactive = "窗邊散景光暈隨音樂輕柔律動",
    .defaultPrimarySceneLabel = "主場景",
    .defaultSecondarySceneLabel = "延伸全景場景",
};

constexpr string_view kGermanWaterRain[] = {"Sanfter Nachtregen im Freien", "Tropfen auf dem Dachvorsprung",
                                            "Sommerregen am Seeufer"};
constexpr string_view kGermanIndoorRain[] = {"Ruhiger Straßenregen bei Nacht", "Tropfen auf dem Fensterbrett",
                                             "Gemütlicher Nieselregen am Fenster"};

constexpr DefaultThemeControlStrings kGerman{
    .waterVisualSubtitle = "Farbstimmung, Wetter und Partikeleffekte in Echtzeit feinabstimmen",
    .waterPresetTitle = "Licht & Wasserschimmer-Stimmung",
    .waterRainToggle = "Nachtregen & Wellen",
    .waterSecondaryToggle = "Fallende 4K-Kirschblüten",
    .waterActionButton = "Nachtbrise schicken",
    .waterRainSlider = "Stärke der Regenwellen",
    .waterSecondarySlider = "Größe der Kirschblüten",
    .waterMasterAudioSubtitle = "Echtzeit-Klangsynthese für Tropfen, Nachtregen & Mondschein-Raumklang",
    .waterInstrumentSubtitle = "Melodieklang für integrierte Stücke & Wasserberührungen wählen",
    .waterMixerSubtitle = "Wassertropfen, Mondscheinklang und Nachtregen-Atmosphäre abmischen",
    .waterTouchSound = "Wasserberührung & Tropfen",
    .waterCelestialSound = "Mondscheinklang & Windspiel",
    .waterRainSound = "Nachtregen-Atmosphäre",
    .waterRainStyles = kGermanWaterRain,
    .waterMusicReactive = "Mondscheinschimmer & sanfte Wellen atmen im Takt der Musik",
    .indoorVisualSubtitle = "Umgebungslicht und interaktive Szeneneffekte in Echtzeit anpassen",
    .indoorPresetTitle = "Fensterlicht & Bokeh-Stimmung",
    .indoorRainToggle = "Regentropfen & Beschlag am Fenster",
    .indoorSecondaryToggle = "Aufsteigender Kaffeedampf",
    .indoorActionButton = "Frischen Kaffee aufbrühen",
    .indoorRainSlider = "Fensterbeschlag & Regendichte",
    .indoorSecondarySlider = "Kaffeedampf-Schwaden",
    .indoorMasterAudioSubtitle =
        "Echtzeit-Klangsynthese für Fensterregen-ASMR, Glasberührung & Lo-Fi-Melodien",
    .indoorInstrumentSubtitle = "Melodieklang für Hintergrundmusik & Fensterberührungen wählen",
    .indoorMixerSubtitle = "Fensterberührungen und gemütliche Nachtregen-Atmosphäre abmischen",
    .indoorTouchSound = "Fensterwischen & Tassenklang",
    .indoorCelestialSound = "Mondscheinklang & Windspiel",
    .indoorRainSound = "Fensterregen-Atmosphäre",
    .indoorRainStyles = kGermanIndoorRain,
    .indoorMusicReactive = "Bokeh-Licht am Fenster pulsiert sanft im Takt der Musik",
    .defaultPrimarySceneLabel = "Hauptszene",
    .defaultSecondarySceneLabel = "Erweiterte Panoramaszene",
};

constexpr string_view kFrenchWaterRain[] = {"Douce pluie nocturne", "Gouttes sous l’auvent",
                                            "Ondée au bord du lac"};
constexpr string_view kFrenchIndoorRain[] = {"Pluie calme dans la rue", "Gouttes sur le rebord",
                                             "Bruine feutrée à la fenêtre"};

constexpr DefaultThemeControlStrings kFrench{
    .waterVisualSubtitle = "Ajustez en temps réel l’ambiance colorée, la météo et les particules",
    .waterPresetTitle = "Lumière et reflets sur l’eau",
    .waterRainToggle = "Pluie nocturne et ondulations",
    .waterSecondaryToggle = "Pétales de cerisier 4K",
    .waterActionButton = "Envoyer une brise nocturne",
    .waterRainSlider = "Intensité des ondulations de pluie",
    .waterSecondarySlider = "Taille des pétales de cerisier",
    .waterMasterAudioSubtitle = "Synthèse en temps réel : gouttes, pluie nocturne et spatialisation lunaire",
    .waterInstrumentSubtitle =
        "Choisissez le timbre mélodique des morceaux intégrés et des touches sur l’eau",
    .waterMixerSubtitle = "Équilibrez gouttes d’eau, résonance lunaire et ambiance de pluie nocturne",
    .waterTouchSound = "Toucher de l’eau et gouttes",
    .waterCelestialSound = "Carillons lunaires et brise",
    .waterRainSound = "Ambiance pluie nocturne",
    .waterRainStyles = kFrenchWaterRain,
    .waterMusicReactive = "Les reflets lunaires et les vagues douces respirent au rythme de la musique",
    .indoorVisualSubtitle = "Personnalisez en temps réel l’éclairage d’ambiance et les effets interactifs",
    .indoorPresetTitle = "Lueur de fenêtre et ambiance bokeh",
    .indoorRainToggle = "Gouttes et buée sur la vitre",
    .indoorSecondaryToggle = "Vapeur de café qui s’élève",
    .indoorActionButton = "Infuser un café fumant",
    .indoorRainSlider = "Densité de la buée et de la pluie",
    .indoorSecondarySlider = "Volutes de vapeur de café",
    .indoorMasterAudioSubtitle =
        "Synthèse en temps réel : pluie ASMR sur la vitre, toucher du verre et mélodie lo-fi",
    .indoorInstrumentSubtitle =
        "Choisissez le timbre mélodique de la musique de fond et des touches sur la vitre",
    .indoorMixerSubtitle = "Équilibrez les touches sur la vitre et l’ambiance douillette de pluie nocturne",
    .indoorTouchSound = "Buée essuyée et tasse effleurée",
    .indoorCelestialSound = "Carillons lunaires et brise",
    .indoorRainSound = "Pluie nocturne sur la vitre",
    .indoorRainStyles = kFrenchIndoorRain,
    .indoorMusicReactive = "La lueur bokeh de la fenêtre pulse doucement au rythme de la musique",
    .defaultPrimarySceneLabel = "Scène principale",
    .defaultSecondarySceneLabel = "Scène panoramique étendue",
};

constexpr string_view kSpanishWaterRain[] = {"Lluvia nocturna serena", "Gotas en el alero",
                                             "Llovizna junto al lago"};
constexpr string_view kSpanishIndoorRain[] = {"Lluvia tranquila en la calle", "Gotas en el alféizar",
                                              "Llovizna acogedora interior"};

constexpr DefaultThemeControlStrings kSpanish{
    .waterVisualSubtitle = "Ajusta en tiempo real el ambiente de color, el tiempo y las partículas",
    .waterPresetTitle = "Luz y ambiente de destellos en el agua",
    .waterRainToggle = "Lluvia nocturna y ondas",
    .waterSecondaryToggle = "Caída de pétalos de cerezo 4K",
    .waterActionButton = "Enviar brisa nocturna",
    .waterRainSlider = "Intensidad de las ondas de lluvia",
    .waterSecondarySlider = "Tamaño de los pétalos de cerezo",
    .waterMasterAudioSubtitle = "Motor en tiempo real de gotas, lluvia nocturna y audio espacial lunar",
    .waterInstrumentSubtitle = "Elige el timbre melódico de las piezas integradas y los toques en el agua",
    .waterMixerSubtitle = "Equilibra las gotas de agua, la resonancia lunar y el ambiente de lluvia nocturna",
    .waterTouchSound = "Toques en el agua y gotas",
    .waterCelestialSound = "Resonancia lunar y brisa",
    .waterRainSound = "Ambiente de lluvia nocturna",
    .waterRainStyles = kSpanishWaterRain,
    .waterMusicReactive = "Destellos lunares y olas suaves que respiran al ritmo de la música",
    .indoorVisualSubtitle = "Personaliza en tiempo real la iluminación ambiental y los efectos interactivos",
    .indoorPresetTitle = "Luz de ventana y ambiente bokeh",
    .indoorRainToggle = "Gotas y vaho en la ventana",
    .indoorSecondaryToggle = "Vapor de café ascendente",
    .indoorActionButton = "Preparar un café humeante",
    .indoorRainSlider = "Densidad de vaho y lluvia",
    .indoorSecondarySlider = "Volutas de vapor de café",
    .indoorMasterAudioSubtitle =
        "Motor en tiempo real de lluvia ASMR en la ventana, cristal y melodías lo-fi",
    .indoorInstrumentSubtitle = "Elige el timbre melódico de la música de fondo y los toques en la ventana",
    .indoorMixerSubtitle = "Equilibra los toques en la ventana y el acogedor ambiente de lluvia nocturna",
    .indoorTouchSound = "Limpiar el cristal y tocar la taza",
    .indoorCelestialSound = "Resonancia lunar y brisa",
    .indoorRainSound = "Lluvia nocturna en la ventana",
    .indoorRainStyles = kSpanishIndoorRain,
    .indoorMusicReactive = "El brillo bokeh de la ventana late suavemente al ritmo de la música",
    .defaultPrimarySceneLabel = "Escena principal",
    .defaultSecondarySceneLabel = "Escena panorámica extendida",
};

constexpr string_view kBrazilianPortugueseWaterRain[] = {"Chuva suave lá fora", "Gotas no beiral",
                                                         "Chuva com sol no lago"};
constexpr string_view kBrazilianPortugueseIndoorRain[] = {"Chuva calma na rua", "Gotas no parapeito",
                                                          "Garoa aconchegante"};

constexpr DefaultThemeControlStrings kBrazilianPortuguese{
    .waterVisualSubtitle = "Ajuste em tempo real o clima de cores, o tempo e os efeitos de partículas",
    .waterPresetTitle = "Luz e clima de brilho na água",
    .waterRainToggle = "Chuva noturna e ondulações",
    .waterSecondaryToggle = "Pétalas de Sakura 4K",
    .waterActionButton = "Enviar brisa noturna",
    .waterRainSlider = "Intensidade das ondulações da chuva",
    .waterSecondarySlider = "Tamanho das pétalas de cerejeira",
    .waterMasterAudioSubtitle = "Síntese em tempo real de gotas, chuva noturna e áudio espacial ao luar",
    .waterInstrumentSubtitle = "Escolha o timbre melódico das músicas integradas e dos toques na água",
    .waterMixerSubtitle = "Equilibre as gotas d’água, a ressonância lunar e a ambiência de chuva noturna",
    .waterTouchSound = "Toque na água e gotas",
    .waterCelestialSound = "Sinos de vento e ressonância lunar",
    .waterRainSound = "Ambiência de chuva noturna",
    .waterRainStyles = kBrazilianPortugueseWaterRain,
    .waterMusicReactive = "Brilho do luar e ondas suaves respiram no ritmo da música",
    .indoorVisualSubtitle = "Personalize em tempo real a iluminação ambiente e os efeitos interativos",
    .indoorPresetTitle = "Luz da janela e clima bokeh",
    .indoorRainToggle = "Gotas e vidro embaçado na janela",
    .indoorSecondaryToggle = "Vapor de café subindo",
    .indoorActionButton = "Passar um café fresquinho",
    .indoorRainSlider = "Densidade de neblina e chuva",
    .indoorSecondarySlider = "Fios de vapor do café",
    .indoorMasterAudioSubtitle =
        "Síntese em tempo real de chuva ASMR na janela, toques no vidro e melodia lo-fi",
    .indoorInstrumentSubtitle = "Escolha o timbre melódico da música de fundo e dos toques na janela",
    .indoorMixerSubtitle = "Equilibre os toques na janela e a ambiência aconchegante de chuva noturna",
    .indoorTouchSound = "Limpar a janela e tocar a xícara",
    .indoorCelestialSound = "Sinos de vento e ressonância lunar",
    .indoorRainSound = "Chuva ASMR na janela",
    .indoorRainStyles = kBrazilianPortugueseIndoorRain,
    .indoorMusicReactive = "O brilho bokeh da janela pulsa suavemente no ritmo da música",
    .defaultPrimarySceneLabel = "Cena principal",
    .defaultSecondarySceneLabel = "Cena panorâmica estendida",
};

constexpr string_view kItalianWaterRain[] = {"Pioggia notturna leggera", "Gocce sotto la gronda",
                                             "Pioggerella in riva al lago"};
constexpr string_view kItalianIndoorRain[] = {"Pioggia quieta sulla via", "Gocce sul davanzale",
                                              "Pioggerella intima al chiuso"};

constexpr DefaultThemeControlStrings kItalian{
    .waterVisualSubtitle = "Regola in tempo reale atmosfera cromatica, meteo ed effetti particellari",
    .waterPresetTitle = "Luce e atmosfera di riflessi sull’acqua",
    .waterRainToggle = "Pioggia notturna e increspature",
    .waterSecondaryToggle = "Petali di sakura 4K in caduta",
    .waterActionButton = "Invia brezza notturna",
    .waterRainSlider = "Intensità delle increspature della pioggia",
    .waterSecondarySlider = "Dimensione dei petali di sakura",
    .waterMasterAudioSubtitle = "Motore in tempo reale per gocce, pioggia notturna e audio spaziale lunare",
    .waterInstrumentSubtitle = "Scegli il timbro melodico per i brani integrati e i tocchi sull’acqua",
    .waterMixerSubtitle = "Bilancia gocce d’acqua, risonanza lunare e atmosfera di pioggia notturna",
    .waterTouchSound = "Tocchi sull’acqua e gocce",
    .waterCelestialSound = "Campanelli lunari e brezza",
    .waterRainSound = "Pioggia notturna rilassante",
    .waterRainStyles = kItalianWaterRain,
    .waterMusicReactive = "I riflessi lunari e le onde leggere respirano a tempo di musica",
    .indoorVisualSubtitle = "Personalizza in tempo reale luce ambientale ed effetti interattivi della scena",
    .indoorPresetTitle = "Luce alla finestra e atmosfera bokeh",
    .indoorRainToggle = "Gocce e condensa sul vetro",
    .indoorSecondaryToggle = "Vapore del caffè che sale",
    .indoorActionButton = "Prepara un caffè fumante",
    .indoorRainSlider = "Densità di condensa e pioggia",
    .indoorSecondarySlider = "Volute di vapore del caffè",
    .indoorMasterAudioSubtitle = "Motore in tempo reale per pioggia ASMR sul vetro, tocchi e melodie lo-fi",
    .indoorInstrumentSubtitle = "Scegli il timbro melodico per la musica di sottofondo e i tocchi sul vetro",
    .indoorMixerSubtitle = "Bilancia i tocchi sul vetro e l’atmosfera accogliente di pioggia notturna",
    .indoorTouchSound = "Vetro sfiorato e tocco della tazza",
    .indoorCelestialSound = "Campanelli lunari e brezza",
    .indoorRainSound = "Pioggia alla finestra ASMR",
    .indoorRainStyles = kItalianIndoorRain,
    .indoorMusicReactive = "Il bagliore bokeh della finestra pulsa dolcemente a tempo di musica",
    .defaultPrimarySceneLabel = "Scena principale",
    .defaultSecondarySceneLabel = "Scena panoramica estesa",
};

} // namespace

DefaultThemeControlStrings makeDefaultThemeControlStrings(AppLanguage language) {
    return tableForLanguage(language, kEnglish, kKorean, kJapanese, kSimplifiedChinese, kTraditionalChinese,
                            kGerman, kFrench, kSpanish, kBrazilianPortuguese, kItalian);
}

void visitTexts(const DefaultThemeControlStrings& s, const LocaleTextVisitor& visit) {
    visit("waterVisualSubtitle", s.waterVisualSubtitle);
    visit("waterPresetTitle", s.waterPresetTitle);
    visit("waterRainToggle", s.waterRainToggle);
    visit("waterSecondaryToggle", s.waterSecondaryToggle);
    visit("waterActionButton", s.waterActionButton);
    visit("waterRainSlider", s.waterRainSlider);
    visit("waterSecondarySlider", s.waterSecondarySlider);
    visit("waterMasterAudioSubtitle", s.waterMasterAudioSubtitle);
    visit("waterInstrumentSubtitle", s.waterInstrumentSubtitle);
    visit("waterMixerSubtitle", s.waterMixerSubtitle);
    visit("waterTouchSound", s.waterTouchSound);
    visit("waterCelestialSound", s.waterCelestialSound);
    visit("waterRainSound", s.waterRainSound);
    visit("waterMusicReactive", s.waterMusicReactive);
    visit("indoorVisualSubtitle", s.indoorVisualSubtitle);
    visit("indoorPresetTitle", s.indoorPresetTitle);
    visit("indoorRainToggle", s.indoorRainToggle);
    visit("indoorSecondaryToggle", s.indoorSecondaryToggle);
    visit("indoorActionButton", s.indoorActionButton);
    visit("indoorRainSlider", s.indoorRainSlider);
    visit("indoorSecondarySlider", s.indoorSecondarySlider);
    visit("indoorMasterAudioSubtitle", s.indoorMasterAudioSubtitle);
    visit("indoorInstrumentSubtitle", s.indoorInstrumentSubtitle);
    visit("indoorMixerSubtitle", s.indoorMixerSubtitle);
    visit("indoorTouchSound", s.indoorTouchSound);
    visit("indoorCelestialSound", s.indoorCelestialSound);
    visit("indoorRainSound", s.indoorRainSound);
    visit("indoorMusicReactive", s.indoorMusicReactive);
    visit("defaultPrimarySceneLabel", s.defaultPrimarySceneLabel);
    visit("defaultSecondarySceneLabel", s.defaultSecondarySceneLabel);
}

void visitLists(const DefaultThemeControlStrings& s, const LocaleListVisitor& visit) {
    visit("waterRainStyles", s.waterRainStyles);
    visit("indoorRainStyles", s.indoorRainStyles);
}

} // namespace app_locale
