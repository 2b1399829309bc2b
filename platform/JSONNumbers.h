#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

// Reading JSON numbers (nlohmann::json or ordered_json) the way every strict reader of the tree does.
namespace platform {

// An integer, or a whole number written with a fraction part (2.0); none for 2.5, for a number outside
// the signed 64-bit range and for anything that is not a number.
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
        if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 ||
            d >= 9223372036854775808.0) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

} // namespace platform
