#pragma once

// A local stand-in for the catalogue entry owned by the themes library, with the same fields and JSON
// form, until that library provides it.

#include "shared/link/DisplayOptionItem.h"
#include "shared/link/LinkJSON.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct RemoteCatalogLocaleText {
    std::string title;
    std::string subtitle;

    bool operator==(const RemoteCatalogLocaleText&) const = default;
};
inline constexpr TwoStringKeys kRemoteCatalogLocaleTextKeys{"title", "subtitle"};

struct RemoteCatalogEntry {
    std::string id;
    std::string title;
    std::string subtitle;
    std::string status;
    std::vector<std::string> tags;
    std::string accentHex;
    std::optional<std::string> downloadURL;
    std::optional<std::map<std::string, RemoteCatalogLocaleText>> locales;

    bool operator==(const RemoteCatalogEntry&) const = default;
};

bool encodeRecord(const RemoteCatalogLocaleText& text, linkjson::ordered_json& out);
bool decodeRecord(const linkjson::json& in, RemoteCatalogLocaleText& out);
bool encodeRecord(const RemoteCatalogEntry& entry, linkjson::ordered_json& out);
bool decodeRecord(const linkjson::json& in, RemoteCatalogEntry& out);
