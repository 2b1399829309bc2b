#pragma once

#include <nlohmann/json.hpp>

#include <string>

// Records of exactly two required strings (a display's key and label, a catalogue entry's title and
// subtitle in one language) share these routines; the keys name the record's fields.
struct TwoStringKeys {
    const char* first;
    const char* second;
};

// Writes the first string under the first key and the second under the second.
bool encodeTwoStringRecord(const std::string& first, const std::string& second, TwoStringKeys keys,
                           nlohmann::ordered_json& out);
// Reads both; fails when the value is not an object or either key is missing or not a string.
bool decodeTwoStringRecord(const nlohmann::json& in, TwoStringKeys keys, std::string& first,
                           std::string& second);
