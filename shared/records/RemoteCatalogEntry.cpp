#include "shared/records/RemoteCatalogEntry.h"

#include "shared/records/RemoteRecordFields.h"

using nlohmann::json;
using nlohmann::ordered_json;

bool encodeRecord(const RemoteCatalogLocaleText& text, ordered_json& out) {
    out = ordered_json::object();
    out["title"] = text.title;
    out["subtitle"] = text.subtitle;
    return true;
}

bool decodeRecord(const json& in, RemoteCatalogLocaleText& out) {
    return in.is_object() && remote_fields::text(in, "title", out.title) &&
           remote_fields::text(in, "subtitle", out.subtitle);
}

bool encodeRecord(const RemoteCatalogEntry& entry, ordered_json& out) {
    out = ordered_json::object();
    out["id"] = entry.id;
    out["title"] = entry.title;
    out["subtitle"] = entry.subtitle;
    out["status"] = entry.status;
    out["tags"] = entry.tags;
    out["accentHex"] = entry.accentHex;
    if (entry.downloadURL) {
        out["downloadURL"] = *entry.downloadURL;
    }
    if (entry.locales) {
        ordered_json locales = ordered_json::object();
        for (const auto& [code, text] : *entry.locales) {
            encodeRecord(text, locales[code]);
        }
        out["locales"] = std::move(locales);
    }
    return true;
}

bool decodeRecord(const json& in, RemoteCatalogEntry& out) {
    using namespace remote_fields;
    if (!in.is_object() || !text(in, "id", out.id) || !text(in, "title", out.title) ||
        !text(in, "subtitle", out.subtitle) || !text(in, "status", out.status) ||
        !textList(in, "tags", out.tags) || !text(in, "accentHex", out.accentHex) ||
        !optionalText(in, "downloadURL", out.downloadURL)) {
        return false;
    }
    out.locales.reset();
    const json* locales = present(in, "locales");
    if (locales == nullptr) {
        return true;
    }
    if (!locales->is_object()) {
        return false;
    }
    std::map<std::string, RemoteCatalogLocaleText> texts;
    for (auto item = locales->begin(); item != locales->end(); ++item) {
        if (!decodeRecord(item.value(), texts[item.key()])) {
            return false;
        }
    }
    out.locales = std::move(texts);
    return true;
}

std::optional<std::vector<RemoteCatalogEntry>> decodeCatalogDocument(std::string_view body) {
    const json document = json::parse(body.begin(), body.end(), nullptr, false);
    if (document.is_discarded() || !document.is_array()) {
        return std::nullopt;
    }
    std::vector<RemoteCatalogEntry> entries;
    entries.reserve(document.size());
    for (const json& element : document) {
        RemoteCatalogEntry entry;
        if (!decodeRecord(element, entry)) {
            return std::nullopt;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}
