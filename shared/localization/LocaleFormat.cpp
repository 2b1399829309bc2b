#include "shared/localization/LocaleFormat.h"

#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/unumberformatter.h>
#include <unicode/upluralrules.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace app_locale {
namespace {

// What the formatters need of one language, read from ICU once and never changed afterwards.
struct LanguageRules {
    UPluralRules* plural = nullptr; // null when ICU has no rules: counts of 1 take "one"
    char separator[8] = {};         // UTF-8 grouping separator
    std::size_t separatorSize = 0;
    int groupingSize = 0; // 0: no grouping
    int secondaryGroupingSize = 0;
    int minimumGroupingDigits = 1;
};

const char* icuLocale(AppLanguage language) {
    switch (language) {
    case AppLanguage::en:
        return "en";
    case AppLanguage::ko:
        return "ko";
    case AppLanguage::ja:
        return "ja";
    case AppLanguage::zhHans:
        return "zh_Hans";
    case AppLanguage::zhHant:
        return "zh_Hant";
    case AppLanguage::de:
        return "de";
    case AppLanguage::fr:
        return "fr";
    case AppLanguage::es:
        return "es";
    case AppLanguage::ptBR:
        return "pt_BR";
    case AppLanguage::it:
        return "it";
    }
    return "en";
}

// Whether the language is written in Latin letters, which take capitals.
bool writtenInLatin(AppLanguage language) {
    switch (language) {
    case AppLanguage::ko:
    case AppLanguage::ja:
    case AppLanguage::zhHans:
    case AppLanguage::zhHant:
        return false;
    default:
        return true;
    }
}

std::size_t indexOf(AppLanguage language) {
    const auto index = static_cast<std::size_t>(language);
    return index < kAllAppLanguages.size() ? index : 0;
}

// `value` as ICU's number formatter writes it for `locale` in UTF-8, or empty.
std::string writtenByIcu(UNumberFormatter* formatter, UFormattedNumber* result, std::int64_t value) {
    UErrorCode status = U_ZERO_ERROR;
    unumf_formatInt(formatter, value, result, &status);
    UChar written[64];
    const int32_t length = unumf_resultToString(result, written, 64, &status);
    char utf8[128];
    int32_t utf8Length = 0;
    u_strToUTF8(utf8, sizeof utf8, &utf8Length, written, length, &status);
    return U_SUCCESS(status) ? std::string(utf8, static_cast<std::size_t>(utf8Length)) : std::string();
}

// The number grouping of `locale`, read off how ICU writes two sample numbers: the separator and group
// sizes from 1234567, and from 1000 whether a four-digit number is grouped at all (Spanish writes "1000"
// but "10.000").
void readGrouping(const char* locale, LanguageRules& rules) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UNumberFormatter, decltype(&unumf_close)> formatter(
        unumf_openForSkeletonAndLocale(u"", 0, locale, &status), &unumf_close);
    std::unique_ptr<UFormattedNumber, decltype(&unumf_closeResult)> result(unumf_openResult(&status),
                                                                           &unumf_closeResult);
    if (U_FAILURE(status) || !formatter || !result) {
        return;
    }
    const std::string sample = writtenByIcu(formatter.get(), result.get(), 1234567);
    // Split into digit groups; everything between two groups must be one and the same separator.
    std::vector<std::size_t> groups;
    std::string separator;
    std::size_t at = 0;
    while (at < sample.size()) {
        const std::size_t digitsEnd = sample.find_first_not_of("0123456789", at);
        groups.push_back((digitsEnd == std::string::npos ? sample.size() : digitsEnd) - at);
        if (digitsEnd == std::string::npos) {
            break;
        }
        const std::size_t next = sample.find_first_of("0123456789", digitsEnd);
        const std::string between = sample.substr(digitsEnd, next - digitsEnd);
        if (next == std::string::npos || between.size() > 4 || (!separator.empty() && between != separator)) {
            return; // not plain grouped Latin digits: leave numbers ungrouped
        }
        separator = between;
        at = next;
    }
    if (groups.size() < 2 || separator.empty()) {
        return;
    }
    std::memcpy(rules.separator, separator.data(), separator.size());
    rules.separatorSize = separator.size();
    rules.groupingSize = static_cast<int>(groups.back());
    rules.secondaryGroupingSize =
        static_cast<int>(groups.size() >= 3 ? groups[groups.size() - 2] : groups.back());
    const std::string smallest = writtenByIcu(formatter.get(), result.get(), 1000);
    rules.minimumGroupingDigits = smallest.find(separator) != std::string::npos ? 1 : 2;
}

std::unique_ptr<LanguageRules> loadRules(AppLanguage language) {
    auto rules = std::make_unique<LanguageRules>();
    const char* locale = icuLocale(language);
    UErrorCode status = U_ZERO_ERROR;
    UPluralRules* plural = uplrules_open(locale, &status);
    if (U_SUCCESS(status)) {
        rules->plural = plural;
    } else if (plural) {
        uplrules_close(plural);
    }
    readGrouping(locale, *rules);
    return rules;
}

// One entry per language, filled once and kept for the life of the process (formatters may run on
// any thread at any time, so an entry is never replaced or freed).
std::array<std::atomic<const LanguageRules*>, kAllAppLanguages.size()>& rulesCache() {
    static std::array<std::atomic<const LanguageRules*>, kAllAppLanguages.size()> cache{};
    return cache;
}

const LanguageRules& rulesFor(AppLanguage language) {
    std::atomic<const LanguageRules*>& slot = rulesCache()[indexOf(language)];
    if (const LanguageRules* cached = slot.load(std::memory_order_acquire)) {
        return *cached;
    }
    std::unique_ptr<LanguageRules> loaded = loadRules(language);
    const LanguageRules* expected = nullptr;
    if (slot.compare_exchange_strong(expected, loaded.get(), std::memory_order_acq_rel)) {
        return *loaded.release();
    }
    if (loaded->plural) {
        uplrules_close(loaded->plural);
    }
    return *expected;
}

PluralCategory categoryFromKeyword(const UChar* keyword, int32_t length) {
    static constexpr std::array<std::pair<std::string_view, PluralCategory>, 5> kKeywords{{
        {"zero", PluralCategory::zero},
        {"one", PluralCategory::one},
        {"two", PluralCategory::two},
        {"few", PluralCategory::few},
        {"many", PluralCategory::many},
    }};
    for (const auto& [name, category] : kKeywords) {
        if (static_cast<std::size_t>(length) != name.size()) {
            continue;
        }
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) {
            same = keyword[i] == static_cast<UChar>(name[i]);
        }
        if (same) {
            return category;
        }
    }
    return PluralCategory::other;
}

} // namespace

void prepareLanguageRules(AppLanguage language) {
    rulesFor(language);
}

PluralCategory pluralCategory(AppLanguage language, std::int64_t count) {
    const LanguageRules& rules = rulesFor(language);
    if (!rules.plural) {
        return count == 1 ? PluralCategory::one : PluralCategory::other;
    }
    UChar keyword[16];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uplrules_select(rules.plural, static_cast<double>(count), keyword, 16, &status);
    if (U_FAILURE(status)) {
        return PluralCategory::other;
    }
    return categoryFromKeyword(keyword, length);
}

std::string percentText(AppLanguage language, std::int64_t percent) {
    switch (language) {
    case AppLanguage::de:
    case AppLanguage::es:
        return concat({Decimal(percent), "\u00a0%"});
    case AppLanguage::fr:
        return concat({Decimal(percent), "\u202f%"});
    default:
        return concat({Decimal(percent), "%"});
    }
}

std::string decimalText(AppLanguage language, double value, int fractionDigits) {
    const int digits = std::clamp(fractionDigits, 0, 9);
    // to_chars ignores the process's locale, so the mark is always '.' before it is replaced.
    char text[400];
    const auto [end, error] = std::to_chars(text, text + sizeof text, std::isfinite(value) ? value : 0.0,
                                            std::chars_format::fixed, digits);
    std::string result(text, error == std::errc() ? end : text);
    switch (language) {
    case AppLanguage::de:
    case AppLanguage::fr:
    case AppLanguage::es:
    case AppLanguage::ptBR:
    case AppLanguage::it:
        std::replace(result.begin(), result.end(), '.', ',');
        break;
    default:
        break;
    }
    return result;
}

bool joinsUnitsToNumbers(AppLanguage language) {
    return language == AppLanguage::ja || language == AppLanguage::zhHans ||
           language == AppLanguage::zhHant || language == AppLanguage::ko;
}

bool takesSingular(AppLanguage language, std::int64_t count) {
    if (language == AppLanguage::ptBR && count == 0) {
        return false;
    }
    return pluralCategory(language, count) == PluralCategory::one;
}

Count::Count(AppLanguage language, std::int64_t value) {
    const LanguageRules& rules = rulesFor(language);
    const Decimal plain(value);
    std::string_view digits = plain;
    if (!digits.empty() && digits.front() == '-') {
        text_[size_++] = '-';
        digits.remove_prefix(1);
    }
    const auto size = static_cast<int>(digits.size());
    const int primary = rules.groupingSize;
    const bool grouped = primary > 0 && size - primary >= rules.minimumGroupingDigits;
    for (int i = 0; i < size; ++i) {
        text_[size_++] = digits[static_cast<std::size_t>(i)];
        // Digits still to come after this one; a separator goes where a group starts.
        const int remaining = size - 1 - i;
        if (grouped && (remaining == primary ||
                        (remaining > primary && (remaining - primary) % rules.secondaryGroupingSize == 0))) {
            std::memcpy(text_ + size_, rules.separator, rules.separatorSize);
            size_ += rules.separatorSize;
        }
    }
}

Decimal::Decimal(std::int64_t value, int minimumDigits) {
    // Digits are produced from the unsigned magnitude so that the smallest value has no overflow.
    const bool negative = value < 0;
    std::uint64_t magnitude =
        negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    char reversed[24];
    std::size_t count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    // Like printf, the sign counts toward the minimum width.
    const std::size_t width = static_cast<std::size_t>(minimumDigits < 1    ? 1
                                                       : minimumDigits > 20 ? 20
                                                                            : minimumDigits);
    if (negative) {
        digits_[size_++] = '-';
    }
    for (std::size_t written = count + size_; written < width; ++written) {
        digits_[size_++] = '0';
    }
    while (count > 0) {
        digits_[size_++] = reversed[--count];
    }
}

std::string concat(std::initializer_list<std::string_view> pieces) {
    std::size_t total = 0;
    for (std::string_view piece : pieces) {
        total += piece.size();
    }
    std::string result;
    result.reserve(total);
    for (std::string_view piece : pieces) {
        result.append(piece);
    }
    return result;
}

std::string shortDateText(AppLanguage language, int year, int month, int day, bool latinCapitals) {
    const char* locale = icuLocale(language);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UDateTimePatternGenerator, decltype(&udatpg_close)> generator(
        udatpg_open(locale, &status), &udatpg_close);
    UChar pattern[64];
    const int32_t patternLength =
        U_SUCCESS(status) ? udatpg_getBestPattern(generator.get(), u"EEEMMMd", -1, pattern, 64, &status) : 0;
    std::unique_ptr<UDateFormat, decltype(&udat_close)> format(
        udat_open(UDAT_PATTERN, UDAT_PATTERN, locale, u"UTC", -1, pattern, patternLength, &status),
        &udat_close);
    std::unique_ptr<UCalendar, decltype(&ucal_close)> calendar(
        ucal_open(u"UTC", -1, locale, UCAL_GREGORIAN, &status), &ucal_close);
    if (U_FAILURE(status)) {
        return concat({Decimal(year), "-", twoDigits(month), "-", twoDigits(day)});
    }
    ucal_clear(calendar.get());
    ucal_setDateTime(calendar.get(), year, std::clamp(month, 1, 12) - 1, std::clamp(day, 1, 31), 12, 0, 0,
                     &status);
    const UDate date = ucal_getMillis(calendar.get(), &status);
    UChar written[128];
    int32_t length = udat_format(format.get(), date, written, 128, nullptr, &status);
    if (latinCapitals && writtenInLatin(language) && U_SUCCESS(status)) {
        UChar upper[128];
        length = u_strToUpper(upper, 128, written, length, locale, &status);
        std::copy_n(upper, std::clamp(length, 0, 128), written);
    }
    char utf8[384];
    int32_t utf8Length = 0;
    u_strToUTF8(utf8, sizeof utf8, &utf8Length, written, length, &status);
    if (U_FAILURE(status)) {
        return concat({Decimal(year), "-", twoDigits(month), "-", twoDigits(day)});
    }
    return std::string(utf8, static_cast<std::size_t>(utf8Length));
}

} // namespace app_locale
