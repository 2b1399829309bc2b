#pragma once

#include "shared/localization/AppLocaleStrings.h"

#include <map>
#include <string>

// Every plain text of one language's record, keyed "group.field".
inline std::map<std::string, std::string> textsOf(AppLanguage language) {
    std::map<std::string, std::string> texts;
    AppLocaleStrings::forLanguage(language).visitTexts(
        [&](std::string_view field, std::string_view text) { texts.emplace(field, text); });
    return texts;
}
