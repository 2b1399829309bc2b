#pragma once

// Field tables of the plain records. A record declares each of its fields once, with its JSON key, its
// member and how it is read, and one reader and one writer walk the table in its order. Reading is
// strict: a required field that is missing, null or of another type makes the record unreadable, and
// so does an optional one that is present with another type; keys beyond the table are ignored. Writing
// fails on a number that is not finite; an optional field without a value is left out.
//
// A record's own value types (an enumeration, nested records) get a readValue and a writeValue overload
// beside the record, found by argument-dependent lookup.

#include "platform/Base64.h"
#include "platform/JSONNumbers.h"

#include <nlohmann/json.hpp>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace record_fields {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// What a missing or null key means for a field that is not a std::optional (which then has no value).
enum class WhenMissing {
    fails = 1,    // the record is unreadable
    keepsDefault, // the field takes the value of a record made without arguments
};

// How a value is held in JSON beyond its type.
enum class Coding {
    plain = 1,
    base64,      // bytes held in a std::string, as standard base64 text
    wholeNumber, // an integer, also when written with a zero fraction ("2.0"; platform::jsonWholeNumber)
};

template <class Record, class T> struct Field {
    std::string_view name;
    T Record::*member = nullptr;
    WhenMissing whenMissing = WhenMissing::fails;
    Coding coding = Coding::plain;
};

template <class Record, class T>
constexpr Field<Record, T> field(std::string_view name, T Record::*member,
                                 WhenMissing whenMissing = WhenMissing::fails,
                                 Coding coding = Coding::plain) {
    return {name, member, whenMissing, coding};
}

template <class Record, class T>
constexpr Field<Record, T> field(std::string_view name, T Record::*member, Coding coding) {
    return {name, member, WhenMissing::fails, coding};
}

// One JSON value read as a field type.
inline bool readValue(const json& v, std::string& out) {
    if (!v.is_string()) {
        return false;
    }
    out = v.get_ref<const std::string&>();
    return true;
}

inline bool readValue(const json& v, bool& out) {
    if (!v.is_boolean()) {
        return false;
    }
    out = v.get<bool>();
    return true;
}

// JSON integers within 64 bits only.
inline bool readValue(const json& v, std::int64_t& out) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) {
            return false;
        }
        out = static_cast<std::int64_t>(u);
        return true;
    }
    if (v.is_number_integer()) {
        out = v.get<std::int64_t>();
        return true;
    }
    return false;
}

inline bool readValue(const json& v, double& out) {
    if (!v.is_number()) {
        return false;
    }
    out = v.get<double>();
    return std::isfinite(out);
}

inline bool readValue(const json& v, float& out) {
    double d = 0;
    if (!readValue(v, d) || std::fabs(d) > static_cast<double>(FLT_MAX)) {
        return false;
    }
    out = static_cast<float>(d);
    return true;
}

inline bool readValue(const json& v, std::vector<std::string>& out) {
    if (!v.is_array()) {
        return false;
    }
    out.clear();
    out.reserve(v.size());
    for (const json& item : v) {
        if (!item.is_string()) {
            return false;
        }
        out.push_back(item.get<std::string>());
    }
    return true;
}

// One field value written as JSON; false when a number is not finite.
template <class Json> bool writeValue(double value, Json& out) {
    if (!std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

template <class Json> bool writeValue(float value, Json& out) {
    return writeValue(static_cast<double>(value), out);
}

template <class Json, class T>
requires std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t> ||
    std::is_same_v<T, std::vector<std::string>>
bool writeValue(const T& value, Json& out) {
    out = value;
    return true;
}

namespace detail {

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

template <class T> bool readCoded(const json& v, Coding coding, T& out) {
    if constexpr (std::is_same_v<T, std::string>) {
        if (coding == Coding::base64) {
            std::string text;
            if (!readValue(v, text)) {
                return false;
            }
            std::optional<std::string> bytes = platform::base64Decode(text);
            if (!bytes) {
                return false;
            }
            out = std::move(*bytes);
            return true;
        }
    }
    if constexpr (std::is_same_v<T, std::int64_t>) {
        if (coding == Coding::wholeNumber) {
            const std::optional<std::int64_t> number = platform::jsonWholeNumber(v);
            if (number) {
                out = *number;
            }
            return number.has_value();
        }
    }
    return readValue(v, out);
}

template <class Json, class T> bool writeCoded(const T& value, Coding coding, Json& out) {
    if constexpr (std::is_same_v<T, std::string>) {
        if (coding == Coding::base64) {
            out = platform::base64Encode(value);
            return true;
        }
    }
    return writeValue(value, out);
}

template <class Record, class T>
bool readField(const json& object, const Field<Record, T>& f, Record& record) {
    T& value = record.*f.member;
    const auto it = object.find(f.name);
    const bool missing = it == object.end() || it->is_null();
    if constexpr (IsOptional<T>::value) {
        value.reset();
        if (missing) {
            return true;
        }
        typename T::value_type read{};
        if (!readCoded(*it, f.coding, read)) {
            return false;
        }
        value = std::move(read);
        return true;
    } else {
        if (missing) {
            if (f.whenMissing == WhenMissing::keepsDefault) {
                value = Record{}.*f.member;
                return true;
            }
            return false;
        }
        return readCoded(*it, f.coding, value);
    }
}

template <class Json, class Record, class T>
bool writeField(const Record& record, const Field<Record, T>& f, Json& object) {
    const T& value = record.*f.member;
    if constexpr (IsOptional<T>::value) {
        return !value || writeCoded(*value, f.coding, object[std::string(f.name)]);
    } else {
        return writeCoded(value, f.coding, object[std::string(f.name)]);
    }
}

} // namespace detail

// The record from a JSON object by its field table; false when it is not an object or a field does not
// read (the record is then partly filled).
template <class Record, class... Ts>
bool readFields(const json& in, const std::tuple<Field<Record, Ts>...>& table, Record& out) {
    return in.is_object() &&
           std::apply([&](const auto&... f) { return (detail::readField(in, f, out) && ...); }, table);
}

// The record as a JSON object, its keys in the table's order (for an ordered_json).
template <class Json, class Record, class... Ts>
bool writeFields(const Record& record, const std::tuple<Field<Record, Ts>...>& table, Json& out) {
    out = Json::object();
    return std::apply([&](const auto&... f) { return (detail::writeField(record, f, out) && ...); }, table);
}

} // namespace record_fields
