/*
 * Reads single fields out of a JSON object with strict type checks, each reader reporting failure
 * as false. They look the key up through present, so a null value counts as missing.
 */
#pragma once

// Strict field readers of the remote documents' records (catalogue entries, update manifest).

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace remote_fields {

// The pointer looks into object itself, so it is valid only while that is alive and unchanged.
inline const nlohmann::json* present(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

inline bool text(const nlohmann::json& object, const char* key, std::string& out) {
    const nlohmann::json* value = present(object, key);
    if (value == nullptr || !value->is_string()) {
        return false;
    }
    out = value->get<std::string>();
    return true;
}

// Absent or null leaves `out` empty; any other non-text value fails.
inline bool optionalText(const nlohmann::json& object, const char* key, std::optional<std::string>& out) {
    out.reset();
    if (present(object, key) == nullptr) {
        return true;
    }
    // Missing and null are ruled out above, so text can fail here only on a wrong type, and out
    // then stays empty.
    std::string value;
    if (!text(object, key, value)) {
        return false;
    }
    out = std::move(value);
    return true;
}

inline bool textList(const nlohmann::json& object, const char* key, std::vector<std::string>& out) {
    const nlohmann::json* value = present(object, key);
    if (value == nullptr || !value->is_array()) {
        return false;
    }
    // An item that is not a string fails the list, with the earlier items already in out.
    out.clear();
    for (const nlohmann::json& item : *value) {
        if (!item.is_string()) {
            return false;
        }
        out.push_back(item.get<std::string>());
    }
    return true;
}

} // namespace remote_fields
