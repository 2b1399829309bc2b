#include "shared/link/LinkJSON.h"

#include "shared/link/IPCEnvelope.h"

namespace linkjson {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<std::int64_t> exactInteger(std::string_view number) {
    const bool negative = number.starts_with('-');
    if (negative) {
        number.remove_prefix(1);
    }
    // The digits without the point, and where the point falls among them after the exponent.
    std::string digits;
    std::size_t at = 0;
    while (at < number.size() && isDigit(number[at])) {
        digits += number[at++];
    }
    std::int64_t point = static_cast<std::int64_t>(digits.size());
    if (at < number.size() && number[at] == '.') {
        ++at;
        while (at < number.size() && isDigit(number[at])) {
            digits += number[at++];
        }
    }
    if (at < number.size() && (number[at] == 'e' || number[at] == 'E')) {
        ++at;
        const bool down = at < number.size() && number[at] == '-';
        if (at < number.size() && (number[at] == '-' || number[at] == '+')) {
            ++at;
        }
        // Beyond a million places any non-zero digit is out of range or fractional either way.
        std::int64_t exponent = 0;
        while (at < number.size() && isDigit(number[at])) {
            exponent = std::min<std::int64_t>(exponent * 10 + (number[at++] - '0'), 1'000'000);
        }
        point += down ? -exponent : exponent;
    }
    if (at != number.size() || digits.empty()) {
        return std::nullopt;
    }
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        return 0;
    }
    const std::size_t last = digits.find_last_not_of('0');
    if (static_cast<std::int64_t>(last) >= point || point - static_cast<std::int64_t>(first) > 19) {
        return std::nullopt; // a fraction, or more than 19 digits
    }
    std::string whole = negative ? "-" : "";
    whole.append(digits, first, last + 1 - first);
    whole.append(static_cast<std::size_t>(point - static_cast<std::int64_t>(last) - 1), '0');
    return parseDecimalInt64(whole);
}

} // namespace linkjson
