#include "shared/localization/AppLanguage.h"

#include <string>

namespace {

struct LanguageNames {
    std::string_view raw;
    std::string_view native;
};

constexpr LanguageNames namesOf(AppLanguage language) {
    switch (language) {
    case AppLanguage::en:
        return {"en", "English"};
    case AppLanguage::ko:
        return {"ko", "한국어"};
    case AppLanguage::ja:
        return {"ja", "日本語"};
    case AppLanguage::zhHans:
        return {"zh-Hans", "简体中文"};
    case AppLanguage::zhHant:
        return {"zh-Hant", "繁體中文"};
    case AppLanguage::de:
        return {"de", "Deutsch"};
    case AppLanguage::fr:
        return {"fr", "Français"};
    case AppLanguage::es:
        return {"es", "Español"};
    case AppLanguage::ptBR:
        return {"pt-BR", "Português (Brasil)"};
    case AppLanguage::it:
        return {"it", "Italiano"};
    }
    return {"en", "English"};
}

// Length of the whitespace character that starts `text`, or 0.
std::size_t leadingSpaceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (text.empty()) {
        return 0;
    }
    const unsigned char first = byte(0);
    if (first == ' ' || (first >= 0x09 && first <= 0x0D)) {
        return 1;
    }
    if (first == 0xC2 && text.size() >= 2 && (byte(1) == 0x85 || byte(1) == 0xA0)) {
        return 2; // U+0085, U+00A0
    }
    if (text.size() < 3) {
        return 0;
    }
    const unsigned b1 = byte(1);
    const unsigned b2 = byte(2);
    if (first == 0xE1 && b1 == 0x9A && b2 == 0x80) {
        return 3; // U+1680
    }
    if (first == 0xE2 && b1 == 0x80 &&
        ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) {
        return 3; // U+2000..U+200A, U+2028, U+2029, U+202F
    }
    if (first == 0xE2 && b1 == 0x81 && b2 == 0x9F) {
        return 3; // U+205F
    }
    if (first == 0xE3 && b1 == 0x80 && b2 == 0x80) {
        return 3; // U+3000
    }
    return 0;
}

// Length of the whitespace character that ends `text`, or 0.
std::size_t trailingSpaceLength(std::string_view text) {
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
        const std::string_view tail = text.substr(text.size() - length);
        if (leadingSpaceLength(tail) == length) {
            return length;
        }
    }
    return 0;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The code equals `tag` or begins with `tag` + "-".
bool isTagOrSubtag(std::string_view code, std::string_view tag) {
    return code == tag || (startsWith(code, tag) && code.size() > tag.size() && code[tag.size()] == '-');
}

} // namespace

std::string_view rawValue(AppLanguage language) {
    return namesOf(language).raw;
}

std::string_view nativeDisplayName(AppLanguage language) {
    return namesOf(language).native;
}

std::optional<AppLanguage> appLanguageFromRawValue(std::string_view text) {
    for (AppLanguage language : kAllAppLanguages) {
        if (rawValue(language) == text) {
            return language;
        }
    }
    return std::nullopt;
}

std::string_view trimmedLanguageText(std::string_view text) {
    while (std::size_t length = leadingSpaceLength(text)) {
        text.remove_prefix(length);
    }
    while (std::size_t length = trailingSpaceLength(text)) {
        text.remove_suffix(length);
    }
    return text;
}

std::optional<AppLanguage> appLanguageFromLanguageCode(std::string_view input) {
    std::string code(trimmedLanguageText(input));
    for (char& c : code) {
        if (c == '_') {
            c = '-';
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (code.empty()) {
        return std::nullopt;
    }
    if (isTagOrSubtag(code, "zh-hans") || isTagOrSubtag(code, "zh-cn") || isTagOrSubtag(code, "zh-sg") ||
        code == "zh-chs") {
        return AppLanguage::zhHans;
    }
    if (isTagOrSubtag(code, "zh-hant") || isTagOrSubtag(code, "zh-tw") || isTagOrSubtag(code, "zh-hk") ||
        isTagOrSubtag(code, "zh-mo") || code == "zh-cht") {
        return AppLanguage::zhHant;
    }
    if (isTagOrSubtag(code, "zh")) {
        return AppLanguage::zhHans;
    }
    // The first non-empty part before a "-".
    std::string_view rest = code;
    std::string_view primary;
    while (!rest.empty() && primary.empty()) {
        const std::size_t dash = rest.find('-');
        primary = rest.substr(0, dash);
        rest = dash == std::string_view::npos ? std::string_view{} : rest.substr(dash + 1);
    }
    struct Primary {
        std::string_view code;
        AppLanguage language;
    };
    static constexpr Primary kPrimaries[] = {
        {"en", AppLanguage::en}, {"ko", AppLanguage::ko}, {"ja", AppLanguage::ja},   {"de", AppLanguage::de},
        {"fr", AppLanguage::fr}, {"es", AppLanguage::es}, {"pt", AppLanguage::ptBR}, {"it", AppLanguage::it},
    };
    for (const Primary& entry : kPrimaries) {
        if (entry.code == primary) {
            return entry.language;
        }
    }
    return std::nullopt;
}

std::string_view qtLocaleName(AppLanguage language) {
    switch (language) {
    case AppLanguage::en:
        return "en_US";
    case AppLanguage::ko:
        return "ko_KR";
    case AppLanguage::ja:
        return "ja_JP";
    case AppLanguage::zhHans:
        return "zh_CN";
    case AppLanguage::zhHant:
        return "zh_TW";
    case AppLanguage::de:
        return "de_DE";
    case AppLanguage::fr:
        return "fr_FR";
    case AppLanguage::es:
        return "es_ES";
    case AppLanguage::ptBR:
        return "pt_BR";
    case AppLanguage::it:
        return "it_IT";
    }
    return "en_US";
}

std::string_view cjkFontFamily(AppLanguage language) {
    switch (language) {
    case AppLanguage::ja:
        return "Noto Sans CJK JP";
    case AppLanguage::ko:
        return "Noto Sans CJK KR";
    case AppLanguage::zhHant:
        return "Noto Sans CJK TC";
    default:
        return "Noto Sans CJK SC";
    }
}

std::array<std::string_view, 3> interfaceFontFamilies(AppLanguage language) {
    switch (language) {
    case AppLanguage::ja:
    case AppLanguage::ko:
    case AppLanguage::zhHans:
    case AppLanguage::zhHant:
        return {cjkFontFamily(language), "Noto Sans", "Noto Color Emoji"};
    default:
        return {"Noto Sans", cjkFontFamily(language), "Noto Color Emoji"};
    }
}

std::string_view qtTranslationName(AppLanguage language) {
    switch (language) {
    case AppLanguage::en:
        return {};
    case AppLanguage::zhHans:
        return "zh_CN";
    case AppLanguage::zhHant:
        return "zh_TW";
    case AppLanguage::ptBR:
        return "pt_BR";
    default:
        return rawValue(language);
    }
}
