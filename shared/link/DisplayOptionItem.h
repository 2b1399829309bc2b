/*
 * Holds a screen's key and label as one comparable record, with the JSON key names that its writer
 * and reader both pass to the two-string helpers.
 */
#pragma once

#include "shared/link/LinkJSON.h"
#include "shared/records/TwoStringRecord.h"

#include <string>

// One connected screen; identified by `key`.
struct DisplayOptionItem {
    std::string key;
    std::string label;

    bool operator==(const DisplayOptionItem&) const = default;
};

inline constexpr TwoStringKeys kDisplayOptionItemKeys{"key", "label"};

bool encodeRecord(const DisplayOptionItem& item, linkjson::ordered_json& out);
bool decodeRecord(const linkjson::json& in, DisplayOptionItem& out);
