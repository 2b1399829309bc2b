#include "shared/link/MusicTrackItem.h"

using namespace linkjson;

bool encodeRecord(const MusicTrackItem& item, ordered_json& out) {
    out = ordered_json::object();
    out["id"] = item.id;
    out["title"] = item.title;
    out["kind"] = std::string(rawValue(item.kind));
    if (item.filePath) {
        out["filePath"] = *item.filePath;
    }
    if (item.bookmarkData) {
        out["bookmarkData"] = base64Encode(*item.bookmarkData);
    }
    return put(out, "durationSeconds", item.durationSeconds);
}

bool decodeRecord(const json& in, MusicTrackItem& item) {
    std::string kind;
    std::optional<std::string> bookmark;
    if (!in.is_object() || !required(in, "id", item.id) || !required(in, "title", item.title) ||
        !required(in, "kind", kind) || !optional(in, "filePath", item.filePath) ||
        !optional(in, "bookmarkData", bookmark) || !required(in, "durationSeconds", item.durationSeconds)) {
        return false;
    }
    std::optional<MusicTrackKind> parsed = musicTrackKindFromRaw(kind);
    if (!parsed) {
        return false;
    }
    item.kind = *parsed;
    item.bookmarkData.reset();
    if (bookmark) {
        item.bookmarkData = base64Decode(*bookmark);
        if (!item.bookmarkData) {
            return false;
        }
    }
    return true;
}
