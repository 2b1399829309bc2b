#include "shared/link/DisplayOptionItem.h"

using namespace linkjson;

bool encodeTwoStringRecord(const std::string& first, const std::string& second, TwoStringKeys keys,
                           ordered_json& out) {
    out = ordered_json::object();
    out[keys.first] = first;
    out[keys.second] = second;
    return true;
}

bool decodeTwoStringRecord(const json& in, TwoStringKeys keys, std::string& first, std::string& second) {
    return in.is_object() && required(in, keys.first, first) && required(in, keys.second, second);
}

bool encodeRecord(const DisplayOptionItem& item, ordered_json& out) {
    return encodeTwoStringRecord(item.key, item.label, kDisplayOptionItemKeys, out);
}

bool decodeRecord(const json& in, DisplayOptionItem& item) {
    return decodeTwoStringRecord(in, kDisplayOptionItemKeys, item.key, item.label);
}
