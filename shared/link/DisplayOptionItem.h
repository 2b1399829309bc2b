#pragma once

#include "shared/link/LinkJSON.h"

#include <string>

// One connected screen; identified by `key`.
struct DisplayOptionItem {
    std::string key;
    std::string label;

    bool operator==(const DisplayOptionItem&) const = default;
};

// Records of exactly two required strings share these routines; the keys name the record's fields.
struct TwoStringKeys {
    const char* first;
    const char* second;
};
inline constexpr TwoStringKeys kDisplayOptionItemKeys{"key", "label"};

bool encodeTwoStringRecord(const std::string& first, const std::string& second, TwoStringKeys keys,
                           linkjson::ordered_json& out);
bool decodeTwoStringRecord(const linkjson::json& in, TwoStringKeys keys, std::string& first,
                           std::string& second);

bool encodeRecord(const DisplayOptionItem& item, linkjson::ordered_json& out);
bool decodeRecord(const linkjson::json& in, DisplayOptionItem& out);
