#pragma once

#include "shared/link/LinkJSON.h"
#include "shared/records/MusicTrackItem.h"

// The link's JSON form of a playlist entry.
bool encodeRecord(const MusicTrackItem& item, linkjson::ordered_json& out);
bool decodeRecord(const linkjson::json& in, MusicTrackItem& out);
