/*
 * Reads and writes a screen's key and label through the shared two-string helpers, with one key
 * table for both directions.
 */
#include "shared/link/DisplayOptionItem.h"

using namespace linkjson;

bool encodeRecord(const DisplayOptionItem& item, ordered_json& out) {
    return encodeTwoStringRecord(item.key, item.label, kDisplayOptionItemKeys, out);
}

bool decodeRecord(const json& in, DisplayOptionItem& item) {
    return decodeTwoStringRecord(in, kDisplayOptionItemKeys, item.key, item.label);
}
