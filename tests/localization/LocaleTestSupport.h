#pragma once

#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/LocaleFormat.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

// Every plain text of one language's record, keyed "group.field".
inline std::map<std::string, std::string> textsOf(AppLanguage language) {
    std::map<std::string, std::string> texts;
    AppLocaleStrings::forLanguage(language).visitTexts(
        [&](std::string_view field, std::string_view text) { texts.emplace(field, text); });
    return texts;
}

// Small helpers the text-group tests share.
namespace locale_test {

// How often `piece` stands in `text`, counting non-overlapping places.
inline std::size_t occurrences(std::string_view text, std::string_view piece) {
    std::size_t count = 0;
    for (auto at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + piece.size())) {
        ++count;
    }
    return count;
}

// A count as the language writes it in its texts ("12,000", "12.000", "12 000").
inline std::string grouped(AppLanguage language, std::int64_t value) {
    return std::string(app_locale::Count(language, value));
}

// `text` with its first `from` replaced by `to`.
inline std::string replaced(std::string text, std::string_view from, std::string_view to) {
    auto at = text.find(from);
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Every plain text of one group by field name.
template <class Group> std::map<std::string, std::string> textsOf(const Group& group) {
    std::map<std::string, std::string> texts;
    visitTexts(group,
               [&](std::string_view field, std::string_view text) { texts[std::string(field)] = text; });
    return texts;
}

} // namespace locale_test
