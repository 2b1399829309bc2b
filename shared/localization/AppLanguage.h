#pragma once

#include <array>
#include <optional>
#include <string_view>

// The ten user-interface languages, in their fixed order.
enum class AppLanguage { en, ko, ja, zhHans, zhHant, de, fr, es, ptBR, it };

// Every language in declaration order.
inline constexpr std::array<AppLanguage, 10> kAllAppLanguages{
    AppLanguage::en, AppLanguage::ko, AppLanguage::ja, AppLanguage::zhHans, AppLanguage::zhHant,
    AppLanguage::de, AppLanguage::fr, AppLanguage::es, AppLanguage::ptBR,   AppLanguage::it,
};

// The stored and sent form: "en", "ko", "ja", "zh-Hans", "zh-Hant", "de", "fr", "es", "pt-BR", "it".
// It is also the language's identity in lists.
std::string_view rawValue(AppLanguage language);

// Exactly one of the ten raw values, letter case included; none for anything else.
std::optional<AppLanguage> appLanguageFromRawValue(std::string_view text);

// Maps a system or locale language code ("zh_TW", "fr-CA", "pt", " EN\n") to a language, or none.
// Underscores count as hyphens and letter case is ignored; a Chinese script subtag wins over a region.
std::optional<AppLanguage> appLanguageFromLanguageCode(std::string_view code);

// The locale name of Qt's own translations for the language ("de", "pt_BR", "zh_TW"), as in
// "qtbase_de.qm"; empty for English, which Qt's texts are written in.
std::string_view qtTranslationName(AppLanguage language);

// The locale whose dates, numbers and sizes Qt's own dialogs write for the language ("en_US", "de_DE",
// "pt_BR", "zh_TW").
std::string_view qtLocaleName(AppLanguage language);

// The face of Noto Sans CJK whose Han glyph forms are the language's own: JP for Japanese, KR for
// Korean, TC for Traditional Chinese and SC for the others ("Noto Sans CJK SC").
std::string_view cjkFontFamily(AppLanguage language);

// The interface's font families, first choice first: in Japanese, Korean and Chinese the language's CJK
// face (its Latin letters included), elsewhere Noto Sans with the CJK face behind it; then the emoji face.
std::array<std::string_view, 3> interfaceFontFamilies(AppLanguage language);

// The language's name in that language, for the language picker ("Deutsch", "日本語").
std::string_view nativeDisplayName(AppLanguage language);

// Trims whitespace and line ends (ASCII and Unicode spaces) from both ends of UTF-8 text.
std::string_view trimmedLanguageText(std::string_view text);
