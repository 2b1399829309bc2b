/*
 * Turns playlist entries into JSON and back through one field table, and maps the track kinds and
 * repeat modes to their raw texts. The reverse lookups compare against rawValue, so both
 * directions agree on the spelling. The table's reader and writer find the readValue and
 * writeValue overloads for the kind through argument-dependent lookup.
 */
#include "shared/records/MusicTrackItem.h"

#include "shared/records/RecordFields.h"

std::string_view rawValue(MusicTrackKind kind) {
    switch (kind) {
    case MusicTrackKind::builtinSynth:
        return "builtinSynth";
    case MusicTrackKind::audioFile:
        return "audioFile";
    case MusicTrackKind::midiFile:
        return "midiFile";
    }
    // Reached only for a value outside the enumeration, for example one cast from an integer; it
    // then reads as builtinSynth.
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

// The kind travels as its raw text.
static bool readValue(const nlohmann::json& v, MusicTrackKind& out) {
    std::string raw;
    if (!record_fields::readValue(v, raw)) {
        return false;
    }
    // An unknown kind leaves out as it was and fails, which makes the whole entry unreadable.
    const std::optional<MusicTrackKind> kind = musicTrackKindFromRaw(raw);
    if (kind) {
        out = *kind;
    }
    return kind.has_value();
}

template <class Json> static bool writeValue(MusicTrackKind kind, Json& out) {
    out = std::string(rawValue(kind));
    return true;
}

namespace {

using T = MusicTrackItem;
using record_fields::field;

// Keys are written in this order. The bookmark goes as base64 because its raw bytes need not be
// valid UTF-8, which JSON text requires.
constexpr std::tuple kFields{
    field("id", &T::id),
    field("title", &T::title),
    field("kind", &T::kind),
    field("filePath", &T::filePath),
    field("bookmarkData", &T::bookmarkData, record_fields::Coding::base64),
    field("durationSeconds", &T::durationSeconds),
};

} // namespace

bool encodeRecord(const MusicTrackItem& item, nlohmann::ordered_json& out) {
    return record_fields::writeFields(item, kFields, out);
}

bool decodeRecord(const nlohmann::json& in, MusicTrackItem& out) {
    return record_fields::readFields(in, kFields, out);
}
