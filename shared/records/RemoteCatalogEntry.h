#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An entry's title and subtitle in one language.
struct RemoteCatalogLocaleText {
    std::string title;
    std::string subtitle;

    bool operator==(const RemoteCatalogLocaleText&) const = default;
};

// One upcoming theme of the remote catalogue, identified by `id`. `locales` is keyed by the raw values
// of AppLanguage. The download address is only ever shown to the user; nothing fetches or runs it.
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

// JSON objects whose keys are the field names. Reading fails when a required key is missing or null or
// a value has the wrong type (an optional one included); extra keys are ignored. Absent optional fields
// are left out when written.
bool encodeRecord(const RemoteCatalogLocaleText& text, nlohmann::ordered_json& out);
bool decodeRecord(const nlohmann::json& in, RemoteCatalogLocaleText& out);
bool encodeRecord(const RemoteCatalogEntry& entry, nlohmann::ordered_json& out);
bool decodeRecord(const nlohmann::json& in, RemoteCatalogEntry& out);

// The catalogue document: a JSON array of entries. None when it is not one, or when any entry does not
// read (one bad entry spoils the document).
std::optional<std::vector<RemoteCatalogEntry>> decodeCatalogDocument(std::string_view body);
