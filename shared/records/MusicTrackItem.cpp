#include "shared/records/MusicTrackItem.h"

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
