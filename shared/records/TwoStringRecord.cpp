/*
 * Writes and reads records of two required strings under keys the caller chooses, with readString
 * checking each one on the way in.
 */
#include "shared/records/TwoStringRecord.h"

namespace {

bool readString(const nlohmann::json& object, const char* key, std::string& out) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return false;
    }
    out = it->get<std::string>();
    return true;
}

} // namespace

bool encodeTwoStringRecord(const std::string& first, const std::string& second, TwoStringKeys keys,
                           nlohmann::ordered_json& out) {
    out = nlohmann::ordered_json::object();
    out[keys.first] = first;
    out[keys.second] = second;
    return true;
}

bool decodeTwoStringRecord(const nlohmann::json& in, TwoStringKeys keys, std::string& first,
                           std::string& second) {
    // The strings are read in turn, so when the second fails the first has already been
    // overwritten.
    return in.is_object() && readString(in, keys.first, first) && readString(in, keys.second, second);
}
