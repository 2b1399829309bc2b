#include "shared/link/NeighbourRecords.h"

using namespace linkjson;

bool encodeRecord(const RemoteCatalogLocaleText& t, ordered_json& out) {
    return encodeTwoStringRecord(t.title, t.subtitle, kRemoteCatalogLocaleTextKeys, out);
}

bool decodeRecord(const json& in, RemoteCatalogLocaleText& t) {
    return decodeTwoStringRecord(in, kRemoteCatalogLocaleTextKeys, t.title, t.subtitle);
}

bool encodeRecord(const RemoteCatalogEntry& e, ordered_json& out) {
    out = ordered_json::object();
    put(out, "id", e.id);
    put(out, "title", e.title);
    put(out, "subtitle", e.subtitle);
    put(out, "status", e.status);
    put(out, "tags", e.tags);
    put(out, "accentHex", e.accentHex);
    putOptional(out, "downloadURL", e.downloadURL);
    if (e.locales) {
        ordered_json locales = ordered_json::object();
        for (const auto& [code, text] : *e.locales) {
            encodeRecord(text, locales[code]);
        }
        out["locales"] = std::move(locales);
    }
    return true;
}

bool decodeRecord(const json& in, RemoteCatalogEntry& e) {
    if (!in.is_object() || !required(in, "id", e.id) || !required(in, "title", e.title) ||
        !required(in, "subtitle", e.subtitle) || !required(in, "status", e.status) ||
        !required(in, "tags", e.tags) || !required(in, "accentHex", e.accentHex) ||
        !optional(in, "downloadURL", e.downloadURL)) {
        return false;
    }
    e.locales.reset();
    auto it = in.find("locales");
    if (it == in.end() || it->is_null()) {
        return true;
    }
    if (!it->is_object()) {
        return false;
    }
    std::map<std::string, RemoteCatalogLocaleText> locales;
    for (auto item = it->begin(); item != it->end(); ++item) {
        if (!decodeRecord(item.value(), locales[item.key()])) {
            return false;
        }
    }
    e.locales = std::move(locales);
    return true;
}
