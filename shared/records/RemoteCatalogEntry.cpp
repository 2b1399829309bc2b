/*
 * Decodes the remote catalogue document into entries and encodes entries back to JSON.
 * decodeCatalogDocument parses the body and hands each element to decodeRecord, which walks the
 * field table; the table reaches the per-language texts through the readValue and writeValue
 * overloads here. Each locale text goes on to the shared two-string routines, so a failure in the
 * innermost text travels up as false and ends as no catalogue.
 */
#include "shared/records/RemoteCatalogEntry.h"

#include "shared/records/RecordFields.h"
#include "shared/records/TwoStringRecord.h"

using nlohmann::json;
using nlohmann::ordered_json;
using record_fields::field;

namespace {

using E = RemoteCatalogEntry;

constexpr TwoStringKeys kLocaleTextKeys{"title", "subtitle"};

} // namespace

bool encodeRecord(const RemoteCatalogLocaleText& text, ordered_json& out) {
    return encodeTwoStringRecord(text.title, text.subtitle, kLocaleTextKeys, out);
}

bool decodeRecord(const json& in, RemoteCatalogLocaleText& out) {
    return decodeTwoStringRecord(in, kLocaleTextKeys, out.title, out.subtitle);
}

// The per-language texts: an object of locale texts by language code.
static bool readValue(const json& v, std::map<std::string, RemoteCatalogLocaleText>& out) {
    if (!v.is_object()) {
        return false;
    }
    out.clear();
    for (auto item = v.begin(); item != v.end(); ++item) {
        // The key is inserted before its text is decoded, so a failure leaves a part-filled map;
        // the field reader passes in a temporary and drops it then.
        if (!decodeRecord(item.value(), out[item.key()])) {
            return false;
        }
    }
    return true;
}

static bool writeValue(const std::map<std::string, RemoteCatalogLocaleText>& texts, ordered_json& out) {
    out = ordered_json::object();
    for (const auto& [code, text] : texts) {
        if (!encodeRecord(text, out[code])) {
            return false;
        }
    }
    return true;
}

namespace {

constexpr std::tuple kEntryFields{
    field("id", &E::id),
    field("title", &E::title),
    field("subtitle", &E::subtitle),
    field("status", &E::status),
    field("tags", &E::tags),
    field("accentHex", &E::accentHex),
    field("downloadURL", &E::downloadURL),
    field("locales", &E::locales),
};

} // namespace

bool encodeRecord(const RemoteCatalogEntry& entry, ordered_json& out) {
    return record_fields::writeFields(entry, kEntryFields, out);
}

bool decodeRecord(const json& in, RemoteCatalogEntry& out) {
    return record_fields::readFields(in, kEntryFields, out);
}

std::optional<std::vector<RemoteCatalogEntry>> decodeCatalogDocument(std::string_view body) {
    // With exceptions turned off, malformed JSON comes back as a discarded value instead of a
    // throw.
    const json document = json::parse(body.begin(), body.end(), nullptr, false);
    if (document.is_discarded() || !document.is_array()) {
        return std::nullopt;
    }
    // An empty array gives an empty list, which a caller can tell from the none of a failed
    // document.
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
