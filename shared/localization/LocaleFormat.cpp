#include "shared/localization/LocaleFormat.h"

namespace app_locale {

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

} // namespace app_locale
