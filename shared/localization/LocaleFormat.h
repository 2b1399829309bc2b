#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "shared/localization/AppLanguage.h"

// Pieces the text formatters join. Numbers are plain ASCII decimal digits with a leading "-" for
// negative values and no grouping, in every language; nothing here reads a locale.
namespace app_locale {

// A number written in decimal, usable as a piece of concat() without allocating.
class Decimal {
public:
    explicit Decimal(std::int64_t value, int minimumDigits = 1);
    operator std::string_view() const { return {digits_, size_}; }

private:
    char digits_[24];
    std::size_t size_ = 0;
};

// printf's "%02d": at least two characters, zero-padded ("05", "125", "-5").
inline Decimal twoDigits(std::int64_t value) {
    return Decimal(value, 2);
}

// Joins the pieces into one new text (one allocation).
std::string concat(std::initializer_list<std::string_view> pieces);

// Plural choices: English, German, Spanish, Italian and Brazilian Portuguese take the singular
// exactly for 1; French takes it for every count up to 1 (0 and negative counts included).
constexpr bool takesSingular(std::int64_t count) {
    return count == 1;
}
constexpr bool takesFrenchSingular(std::int64_t count) {
    return count <= 1;
}

// The table of `language` among one table per language, given in the order of AppLanguage.
// A value outside the list gets the English table.
template <class Group>
const Group& tableForLanguage(AppLanguage language, const Group& en, const Group& ko, const Group& ja,
                              const Group& zhHans, const Group& zhHant, const Group& de, const Group& fr,
                              const Group& es, const Group& ptBR, const Group& it) {
    switch (language) {
    case AppLanguage::en:
        return en;
    case AppLanguage::ko:
        return ko;
    case AppLanguage::ja:
        return ja;
    case AppLanguage::zhHans:
        return zhHans;
    case AppLanguage::zhHant:
        return zhHant;
    case AppLanguage::de:
        return de;
    case AppLanguage::fr:
        return fr;
    case AppLanguage::es:
        return es;
    case AppLanguage::ptBR:
        return ptBR;
    case AppLanguage::it:
        return it;
    }
    return en;
}

} // namespace app_locale
