#pragma once

#include "shared/records/MusicTrackItem.h"

#include <string>
#include <vector>

// One new user track per path: id "user:" + a new UUID, the file name without extension (NFC) as title,
// a MIDI kind for "mid" and "midi", else an audio file.
std::vector<MusicTrackItem> makeUserTrackItems(const std::vector<std::string>& paths);
