#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

// Reading JSON numbers (nlohmann::json or ordered_json) the way every strict reader of the tree does.
namespace platform {

// The largest integer a double holds exactly, with every integer below it: 2^53.
inline constexpr std::int64_t kLargestExactDoubleInteger = std::int64_t{1} << 53;

// `value` limited to lo...hi as an integer; only then may it become a double.
inline std::int64_t clampInteger(std::int64_t value, std::int64_t lo, std::int64_t hi) {
    return value < lo ? lo : value > hi ? hi : value;
}

// A double limited to lo...hi before it becomes an integer, so that the conversion is always defined;
// `ifNaN` for a NaN.
inline std::int64_t clampedInteger(double value, std::int64_t lo, std::int64_t hi, std::int64_t ifNaN = 0) {
    if (std::isnan(value)) {
        return ifNaN;
    }
    if (value <= static_cast<double>(lo)) {
        return lo;
    }
    if (value >= static_cast<double>(hi)) {
        return hi;
    }
    return static_cast<std::int64_t>(value); // strictly between two int64 values: in range
}

// An integer, or a whole number written with a fraction part (2.0) that a double holds exactly
// (strictly within ±2^53); none for 2.5, for a number outside the signed 64-bit range, for a fraction-part
// number past 2^53 (9007199254740993.0 reads as ...992: not what was written) and for anything that is
// not a number.
template <class Json> std::optional<std::int64_t> jsonWholeNumber(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto u = value.template get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) {
        return value.template get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = value.template get<double>();
        // 2^53 itself may have been written as 2^53 + 1.
        constexpr auto exact = static_cast<double>(kLargestExactDoubleInteger);
        if (!std::isfinite(d) || std::trunc(d) != d || d <= -exact || d >= exact) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// A JSON number limited to lo...hi (integers within ±2^53), as a double: an integer is limited as an
// integer first, so that no value outside the range is ever converted; none for anything that is not a
// number.
template <class Json>
std::optional<double> jsonNumberWithin(const Json& value, std::int64_t lo, std::int64_t hi) {
    if (value.is_number_unsigned()) {
        const auto u = value.template get<std::uint64_t>();
        if (hi < 0 || u > static_cast<std::uint64_t>(hi)) {
            return static_cast<double>(hi);
        }
        return static_cast<double>(std::max(static_cast<std::int64_t>(u), lo));
    }
    if (value.is_number_integer()) {
        return static_cast<double>(clampInteger(value.template get<std::int64_t>(), lo, hi));
    }
    if (value.is_number_float()) {
        const double d = value.template get<double>();
        if (std::isnan(d)) {
            return std::nullopt;
        }
        return std::clamp(d, static_cast<double>(lo), static_cast<double>(hi));
    }
    return std::nullopt;
}

} // namespace platform
