#include "shared/themes/ThemeDefaultTexts.h"

ThemeDefaultTexts themeDefaultTexts(AppLanguage /*language*/) {
    ThemeDefaultTexts texts;
    texts.water = {
        "Fine-tune color mood, weather, and particle effects in real time",
        "Lighting & Water Shimmer Mood",
        "Night Rain & Ripples",
        "Falling 4K Sakura Petals",
        "Send Night Breeze",
        "Raindrop Ripple Intensity",
        "Sakura Petal Scale",
        "Real-time acoustic droplet, night rain & moonlit spatial audio engine",
        "Choose melodic timbre for built-in pieces & water touches",
        "Balance water droplets, moonlit resonance, and night rain ambience",
        "Water Touch & Droplets",
        "Moonlight Chimes & Breeze",
        "Night Rain Ambience",
        {"Gentle Outdoor Rain", "Raindrops on Eaves", "Lakeside Sunshower"},
        "Breathe moonlit shimmer & gentle waves in sync with music",
    };
    texts.indoor = {
        "Customize ambient lighting and interactive scene effects in real time",
        "Window Glow & Bokeh Mood",
        "Window Raindrops & Fog",
        "Rising Coffee Steam",
        "Brew Fresh Steam",
        "Window Fog & Rain Density",
        "Coffee Steam Wisps",
        "Real-time window rain ASMR, glass touch & lo-fi melody engine",
        "Choose melodic timbre for background music & window touches",
        "Balance window touch sounds and cozy night rain ambience",
        "Window Wipe & Cup Touch",
        "Moonlight Chimes & Breeze",
        "Window Rain Ambience",
        {"Quiet Night Street Rain", "Raindrops on Window Sill", "Cozy Indoor Drizzle"},
        "Pulse window bokeh glow gently in sync with music",
    };
    texts.primarySceneLabel = "Main Scene";
    texts.secondarySceneLabel = "Extended Panorama Scene";
    texts.interactiveEyebrow = "4K Interactive Edition";
    return texts;
}

const char* themeLocaleCode(AppLanguage language) {
    switch (language) {
    case AppLanguage::en:
        return "en";
    case AppLanguage::ko:
        return "ko";
    case AppLanguage::ja:
        return "ja";
    case AppLanguage::zhHans:
        return "zh-Hans";
    case AppLanguage::zhHant:
        return "zh-Hant";
    case AppLanguage::de:
        return "de";
    case AppLanguage::fr:
        return "fr";
    case AppLanguage::es:
        return "es";
    case AppLanguage::ptBR:
        return "pt-BR";
    case AppLanguage::it:
        return "it";
    }
    return "en";
}
