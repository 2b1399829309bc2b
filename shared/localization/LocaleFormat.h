#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "shared/localization/AppLanguage.h"

// Pieces the text formatters join. Decimal writes plain ASCII digits (codes, clock digits, display
// numbers); Count writes a quantity grouped the way the app's language groups it. Plural choices and
// grouping come from ICU's data for the app's language, never from the process's locale.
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

// A quantity written in ASCII digits with the language's grouping separator between groups of three
// ("12,500", "12.500", "12 500"; Spanish leaves four-digit numbers ungrouped), usable as a piece of
// concat() without allocating.
class Count {
public:
    Count(AppLanguage language, std::int64_t value);
    operator std::string_view() const { return {text_, size_}; }

private:
    char text_[64];
    std::size_t size_ = 0;
};

// A whole percentage with the sign placed as the language writes it: "100%", German and Spanish
// "100 %" (no-break space), French "100 %" (narrow no-break space).
std::string percentText(AppLanguage language, std::int64_t percent);

// `value` rounded to `fractionDigits` decimals with the language's decimal mark ("1.25", "1,25").
// A value that is not finite is written as 0.
std::string decimalText(AppLanguage language, double value, int fractionDigits);

// Whether the language writes a unit right after the number ("21cm"), as Japanese, Chinese and Korean
// interfaces do, rather than after a space ("21 cm").
bool joinsUnitsToNumbers(AppLanguage language);

// The weekday, day and short month of a calendar date (month 1-12) as the language writes them, from
// ICU's pattern for the skeleton "EEEMMMd": "Sun, Dec 27", "So., 27. Dez.", "12月27日(日)". With
// `latinCapitals`, languages written in Latin letters get the text in capitals ("SO., 27. DEZ.").
// Loads ICU's calendar data: not for threads that must not wait.
std::string shortDateText(AppLanguage language, int year, int month, int day, bool latinCapitals = false);

// The CLDR plural categories.
enum class PluralCategory { zero, one, two, few, many, other };

// The category ICU's plural rules of `language` give a whole count ("one" for 1 in English, for 0 and 1
// in French and Brazilian Portuguese; always "other" in Korean, Japanese and Chinese).
PluralCategory pluralCategory(AppLanguage language, std::int64_t count);

// Whether `count` takes the singular text: the language's "one" category, except that Brazilian
// interfaces write zero with the plural ("0 pérolas") where ICU gives 0 "one".
bool takesSingular(AppLanguage language, std::int64_t count);

// `one` when `count` takes the singular text, else `other`. The languages here have no other
// category their texts need for whole counts below a million.
inline std::string_view plural(AppLanguage language, std::int64_t count, std::string_view one,
                               std::string_view other) {
    return takesSingular(language, count) ? one : other;
}

// Loads the language's plural rules and number grouping from ICU into the process's cache, once per
// language. The language state calls it whenever the language changes, so formatting never loads ICU
// data: after this, pluralCategory and Count read the cache without locking or allocating.
void prepareLanguageRules(AppLanguage language);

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
