#include "engine/ScreenWallpaperRecord.h"

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

bool readOptionalText(const json& item, const char* key, std::optional<std::string>& out) {
    const auto found = item.find(key);
    if (found == item.end() || found->is_null()) {
        return true;
    }
    if (!found->is_string()) {
        return false;
    }
    out = found->get<std::string>();
    return true;
}

std::optional<ScreenWallpaperRecord> decodeRecord(const json& item) {
    if (!item.is_object()) {
        return std::nullopt;
    }
    const auto text = [&item](const char* key) -> const json* {
        const auto found = item.find(key);
        return found != item.end() && found->is_string() ? &*found : nullptr;
    };
    const json* name = text("screenName");
    const json* original = text("originalPath");
    const json* backup = text("backupPath");
    const auto scaling = item.find("scalingRaw");
    const auto clipping = item.find("allowClipping");
    if (!name || !original || !backup || scaling == item.end() || !scaling->is_number_unsigned() ||
        scaling->get<std::uint64_t>() > UINT32_MAX || clipping == item.end() || !clipping->is_boolean()) {
        return std::nullopt;
    }
    ScreenWallpaperRecord record;
    record.screenName = name->get<std::string>();
    record.originalPath = original->get<std::string>();
    record.backupPath = backup->get<std::string>();
    record.scalingRaw = static_cast<std::uint32_t>(scaling->get<std::uint64_t>());
    record.allowClipping = clipping->get<bool>();
    if (!readOptionalText(item, "displayUUID", record.displayUUID) ||
        !readOptionalText(item, "darkOriginalPath", record.darkOriginalPath) ||
        !readOptionalText(item, "darkBackupPath", record.darkBackupPath)) {
        return std::nullopt;
    }
    if (const auto options = item.find("desktopOptions"); options != item.end() && !options->is_null()) {
        if (!options->is_object()) {
            return std::nullopt;
        }
        for (const auto& [key, value] : options->items()) {
            if (!value.is_string()) {
                return std::nullopt;
            }
            record.desktopOptions[key] = value.get<std::string>();
        }
    }
    return record;
}

} // namespace

std::string encodeScreenWallpaperRecords(const std::vector<ScreenWallpaperRecord>& records) {
    json list = json::array();
    for (const auto& record : records) {
        json item = {{"screenName", record.screenName},
                     {"originalPath", record.originalPath},
                     {"backupPath", record.backupPath},
                     {"scalingRaw", record.scalingRaw},
                     {"allowClipping", record.allowClipping}};
        if (record.displayUUID) {
            item["displayUUID"] = *record.displayUUID;
        }
        if (record.darkOriginalPath) {
            item["darkOriginalPath"] = *record.darkOriginalPath;
        }
        if (record.darkBackupPath) {
            item["darkBackupPath"] = *record.darkBackupPath;
        }
        if (!record.desktopOptions.empty()) {
            item["desktopOptions"] = record.desktopOptions;
        }
        list.push_back(std::move(item));
    }
    // Paths are bytes on Linux: a name that is not UTF-8 is kept readable rather than failing the backup.
    return list.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<std::vector<ScreenWallpaperRecord>> decodeScreenWallpaperRecords(std::string_view text) {
    const json list = json::parse(text, nullptr, false);
    if (!list.is_array()) {
        return std::nullopt;
    }
    std::vector<ScreenWallpaperRecord> records;
    for (const auto& item : list) {
        auto record = decodeRecord(item);
        if (!record) {
            return std::nullopt;
        }
        records.push_back(std::move(*record));
    }
    return records;
}
