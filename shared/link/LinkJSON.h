#pragma once

#include "shared/records/RecordFields.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Strict reading and writing of the link's JSON records. A reader takes a parsed value and fills a
// record; a missing key, a null or a wrongly typed value of a required field fails the whole record,
// and an optional field that is present with the wrong type fails too. Writers refuse non-finite
// numbers and keep the field order.
namespace linkjson {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// One JSON value read as a field type: the plain records' readers. An integer field takes integers
// only: parseObject already turned a whole number written with a fraction or exponent (2.0, 1e3) into
// an integer, exactly; any number left as a double is fractional or out of range, and its value may
// have been rounded on the way.
using record_fields::readValue;

// A required field: present, not null, of the right type.
template <class T> bool required(const json& object, const char* key, T& out) {
    auto it = object.find(key);
    return it != object.end() && readValue(*it, out);
}

// An optional field: absent or null leaves it without value.
template <class T> bool optional(const json& object, const char* key, std::optional<T>& out) {
    out.reset();
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return true;
    }
    T value{};
    if (!readValue(*it, value)) {
        return false;
    }
    out = std::move(value);
    return true;
}

// A field with a default: absent or null takes `fallback`.
template <class T> bool defaulted(const json& object, const char* key, T& out, T fallback) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        out = std::move(fallback);
        return true;
    }
    return readValue(*it, out);
}

// A required list of records, each read by `decode(const json&, Item&) -> bool`.
template <class Item, class Decode>
bool requiredList(const json& object, const char* key, std::vector<Item>& out, Decode decode) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_array()) {
        return false;
    }
    out.clear();
    out.reserve(it->size());
    for (const json& element : *it) {
        Item item{};
        if (!decode(element, item)) {
            return false;
        }
        out.push_back(std::move(item));
    }
    return true;
}

// Writers. Each returns false when a number is not finite.
inline bool put(ordered_json& object, const char* key, double value) {
    if (!std::isfinite(value)) {
        return false;
    }
    object[key] = value;
    return true;
}

inline bool put(ordered_json& object, const char* key, float value) {
    return put(object, key, static_cast<double>(value));
}

template <class T> bool put(ordered_json& object, const char* key, const T& value) {
    object[key] = value;
    return true;
}

template <class T> bool putOptional(ordered_json& object, const char* key, const std::optional<T>& value) {
    return !value || put(object, key, *value);
}

// A list of records, each written by `encode(const Item&, ordered_json&) -> bool`.
template <class Item, class Encode>
bool putList(ordered_json& object, const char* key, const std::vector<Item>& items, Encode encode) {
    ordered_json array = ordered_json::array();
    for (const Item& item : items) {
        ordered_json element;
        if (!encode(item, element)) {
            return false;
        }
        array.push_back(std::move(element));
    }
    object[key] = std::move(array);
    return true;
}

// Compact JSON text; none on invalid UTF-8.
inline std::optional<std::string> dumpText(const ordered_json& value) {
    try {
        return value.dump(-1, ' ', false, ordered_json::error_handler_t::strict);
    } catch (const ordered_json::exception&) {
        return std::nullopt;
    }
}

// The exact value of a JSON number's text when it is a whole number within 64 bits ("2.0",
// "9007199254740993.0", "-1.5e1"); none when it has a fraction or lies out of range.
std::optional<std::int64_t> exactInteger(std::string_view number);

// Builds the parsed value as the library's own reader does, except that a number written with a
// fraction or exponent that is exactly a 64-bit integer becomes that integer, from its text.
class ExactNumberReader : public nlohmann::detail::json_sax_dom_parser<json> {
public:
    using json_sax_dom_parser::json_sax_dom_parser;
    bool number_float(double value, const std::string& text) {
        if (std::optional<std::int64_t> exact = exactInteger(text)) {
            return number_integer(*exact);
        }
        return json_sax_dom_parser::number_float(value, text);
    }
};

// Parses JSON text that must hold one object; none otherwise.
inline std::optional<json> parseObject(std::string_view text) {
    json value;
    ExactNumberReader reader(value, false);
    if (!json::sax_parse(text.begin(), text.end(), &reader) || reader.is_errored() || !value.is_object()) {
        return std::nullopt;
    }
    return value;
}

} // namespace linkjson
