#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

// How a playlist entry is played.
enum class MusicTrackKind { builtinSynth, audioFile, midiFile };

enum class MusicRepeatMode { loopAll, loopOne, shuffle };

inline constexpr MusicRepeatMode kAllMusicRepeatModes[] = {MusicRepeatMode::loopAll, MusicRepeatMode::loopOne,
                                                           MusicRepeatMode::shuffle};

std::string_view rawValue(MusicTrackKind kind);
std::string_view rawValue(MusicRepeatMode mode);
// Exact raw texts only; any other text (also one that differs in letter case) gives none.
std::optional<MusicTrackKind> musicTrackKindFromRaw(std::string_view raw);
std::optional<MusicRepeatMode> musicRepeatModeFromRaw(std::string_view raw);

// One playlist entry; identified by `id`.
struct MusicTrackItem {
    std::string id;
    std::string title;
    MusicTrackKind kind = MusicTrackKind::builtinSynth;
    std::optional<std::string> filePath;
    // Raw bytes of the file's bookmark; Base64 in JSON. Never sent to the studio.
    std::optional<std::string> bookmarkData;
    double durationSeconds = 0;

    bool operator==(const MusicTrackItem&) const = default;
};

// JSON whose keys are the field names, as the link and the user's stored tracks carry it; the bookmark
// as base64. A missing file path or bookmark is left out. Reading fails on a missing required field,
// an unknown kind or a bookmark that is not strict base64; writing fails on a duration that is not
// finite.
bool encodeRecord(const MusicTrackItem& item, nlohmann::ordered_json& out);
bool decodeRecord(const nlohmann::json& in, MusicTrackItem& out);
