#include "shared/link/MusicTrackItem.h"

using namespace linkjson;

std::string_view rawValue(MusicTrackKind kind) {
    switch (kind) {
    case MusicTrackKind::builtinSynth:
        return "builtinSynth";
    case MusicTrackKind::audioFile:
        return "audioFile";
    case MusicTrackKind::midiFile:
        return "midiFile";
    }
    return "builtinSynth";
}

std::string_view rawValue(MusicRepeatMode mode) {
    switch (mode) {
    case MusicRepeatMode::loopAll:
        return "loopAll";
    case MusicRepeatMode::loopOne:
        return "loopOne";
    case MusicRepeatMode::shuffle:
        return "shuffle";
    }
    return "loopAll";
}

std::optional<MusicTrackKind> musicTrackKindFromRaw(std::string_view raw) {
    for (MusicTrackKind kind :
         {MusicTrackKind::builtinSynth, MusicTrackKind::audioFile, MusicTrackKind::midiFile}) {
        if (rawValue(kind) == raw) {
            return kind;
        }
    }
    return std::nullopt;
}

std::optional<MusicRepeatMode> musicRepeatModeFromRaw(std::string_view raw) {
    for (MusicRepeatMode mode : kAllMusicRepeatModes) {
        if (rawValue(mode) == raw) {
            return mode;
        }
    }
    return std::nullopt;
}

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
