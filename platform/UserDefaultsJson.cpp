#include "platform/UserDefaultsJson.h"
#include "platform/Base64.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Text.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

using json = nlohmann::json;

constexpr std::string_view dataKey = "@data";
// Larger files are not user defaults; they are set aside rather than read.
constexpr std::size_t maxFileBytes = 64 * 1024 * 1024;

std::string base64Encode(const DefaultsValue::Data& data) {
    return platform::base64Encode(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::optional<DefaultsValue::Data> base64Decode(std::string_view text) {
    std::optional<std::string> bytes = platform::base64Decode(text);
    if (!bytes) {
        return std::nullopt;
    }
    return DefaultsValue::Data(bytes->begin(), bytes->end());
}

json encodeValue(const DefaultsValue& value) {
    if (const auto* b = value.asBool()) {
        return *b;
    }
    if (const auto* i = value.asInteger()) {
        return *i;
    }
    if (const auto* d = value.asDouble()) {
        return *d;
    }
    if (const auto* s = value.asString()) {
        return *s;
    }
    if (const auto* data = value.asData()) {
        return json::object({{std::string(dataKey), base64Encode(*data)}});
    }
    if (const auto* array = value.asArray()) {
        json out = json::array();
        for (const auto& item : *array) {
            out.push_back(encodeValue(item));
        }
        return out;
    }
    json out = json::object();
    for (const auto& [key, item] : *value.asDictionary()) {
        out[key.starts_with('@') ? "@" + key : key] = encodeValue(item);
    }
    return out;
}

// A value of no known kind gives none; nesting deeper than the store allows sets `tooDeep`.
std::optional<DefaultsValue> decodeValue(const json& value, int depthLeft, bool& tooDeep) {
    const bool isData = value.is_object() && value.size() == 1 && value.contains(dataKey);
    if ((value.is_array() || value.is_object()) && !isData && depthLeft <= 0) {
        tooDeep = true;
        return std::nullopt;
    }
    switch (value.type()) {
    case json::value_t::boolean:
        return DefaultsValue(value.get<bool>());
    case json::value_t::number_integer:
        return DefaultsValue(value.get<std::int64_t>());
    case json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(LLONG_MAX)) {
            return DefaultsValue(static_cast<std::int64_t>(number));
        }
        return DefaultsValue(static_cast<double>(number));
    }
    case json::value_t::number_float:
        return DefaultsValue(value.get<double>());
    case json::value_t::string:
        return DefaultsValue(value.get<std::string>());
    case json::value_t::array: {
        DefaultsValue::Array out;
        for (const auto& item : value) {
            if (auto decoded = decodeValue(item, depthLeft - 1, tooDeep)) {
                out.push_back(std::move(*decoded));
            }
            if (tooDeep) {
                return std::nullopt;
            }
        }
        return DefaultsValue(std::move(out));
    }
    case json::value_t::object: {
        if (isData) {
            const auto& encoded = value.at(std::string(dataKey));
            if (!encoded.is_string()) {
                return std::nullopt;
            }
            auto data = base64Decode(encoded.get_ref<const std::string&>());
            if (!data) {
                return std::nullopt;
            }
            return DefaultsValue(std::move(*data));
        }
        DefaultsValue::Dictionary out;
        for (const auto& [key, item] : value.items()) {
            if (auto decoded = decodeValue(item, depthLeft - 1, tooDeep)) {
                out.emplace(key.starts_with("@@") ? key.substr(1) : key, std::move(*decoded));
            }
            if (tooDeep) {
                return std::nullopt;
            }
        }
        return DefaultsValue(std::move(out));
    }
    default:
        return std::nullopt;
    }
}

enum class FileRead { absent, foreign, unreadable, damaged, ok };

// Says in the log why the file is left alone: nothing about it is ever silent.
void noteRefusal(const std::filesystem::path& file, ReadStatus status, std::string_view outcome) {
    noteFileRefusal("Settings file " + file.string() + " is " + std::string(describeReadStatus(status)) +
                    ": " + std::string(outcome));
}

// Reads the file without blocking, through a link of the user to a regular file of the user (as
// dotfile managers make). A pipe, a device, any other link or another user's file in its place counts
// as absent and is never replaced (foreign). A file that is there but can't be read now (no
// permission, no file descriptors left, an input error) is unreadable. A file that is too large or
// can't be decoded is damaged.
FileRead readDefaultsFile(const std::filesystem::path& file, DefaultsValue::Dictionary& values,
                          ReadStatus* status = nullptr) {
    ReadResult read = readFileSafely(file, maxFileBytes, FileOwner::user, Links::ownToOwnFile);
    if (status) {
        *status = read.status;
    }
    switch (read.status) {
    case ReadStatus::absent:
        return FileRead::absent;
    case ReadStatus::notAFile:
    case ReadStatus::notOurs:
        return FileRead::foreign;
    case ReadStatus::unreadable:
        return FileRead::unreadable;
    case ReadStatus::tooLarge:
        return FileRead::damaged;
    case ReadStatus::ok:
        break;
    }
    auto decoded = decodeDefaultsJson(read.bytes);
    if (!decoded) {
        return FileRead::damaged;
    }
    values = std::move(*decoded);
    return FileRead::ok;
}

// Moves a damaged file aside to "<file>.corrupt". Through a link the file it points to is copied
// there instead, so that the link stays and the next save replaces the file behind it. False when
// nothing could be set aside: the file must then not be written over.
bool setAside(const std::filesystem::path& file) {
    std::filesystem::path aside = file;
    aside += ".corrupt";
    const std::optional<std::filesystem::path> real = fileBehind(file, Links::ownToOwnFile);
    if (!real) {
        return false;
    }
    if (*real != file) {
        return copyFileAtomically(*real, aside, std::numeric_limits<std::uint64_t>::max());
    }
    return ::rename(file.c_str(), aside.c_str()) == 0;
}

// Holds an exclusive lock on the folder of the file while it lives, so that the processes saving one
// file take turns. Empty when the folder can't be opened.
UniqueFd lockFolder(const std::filesystem::path& folder) {
    UniqueFd fd(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    while (fd.valid() && ::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return UniqueFd();
        }
    }
    return fd;
}

} // namespace

std::optional<std::string> encodeDefaultsJson(const DefaultsValue::Dictionary& values) {
    json out = json::object();
    for (const auto& [key, value] : values) {
        if (!value.isStorable()) {
            return std::nullopt;
        }
        out[key] = encodeValue(value);
    }
    try {
        return out.dump(2) + "\n";
    } catch (const json::exception&) {
        return std::nullopt; // invalid UTF-8 in a key
    }
}

std::optional<DefaultsValue::Dictionary> decodeDefaultsJson(std::string_view text) {
    const json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::nullopt;
    }
    DefaultsValue::Dictionary out;
    bool tooDeep = false;
    for (const auto& [key, item] : parsed.items()) {
        if (auto decoded = decodeValue(item, DefaultsValue::maxNestingDepth, tooDeep)) {
            out.emplace(key, std::move(*decoded));
        }
        if (tooDeep) {
            return std::nullopt;
        }
    }
    return out;
}

JsonFileDefaultsStorage::JsonFileDefaultsStorage(std::filesystem::path file) : file_(std::move(file)) {}

DefaultsValue::Dictionary JsonFileDefaultsStorage::load() {
    // Temporaries of a writer that was killed before it could rename them.
    sweepStaleTemporaries(file_.has_parent_path() ? file_.parent_path() : ".");
    DefaultsValue::Dictionary values;
    ReadStatus status = ReadStatus::ok;
    switch (readDefaultsFile(file_, values, &status)) {
    case FileRead::absent:
    case FileRead::ok:
        break;
    case FileRead::foreign:
        foreign_ = true;
        noteRefusal(file_, status, "it is neither read nor written; the settings start from their defaults");
        break;
    case FileRead::unreadable:
        // Its values may still be good: never replace it from this store.
        unreadable_ = true;
        noteRefusal(file_, status, "it is not written over; the settings start from their defaults");
        break;
    case FileRead::damaged:
        if (!setAside(file_)) {
            unreadable_ = true;
            noteFileRefusal("Settings file " + file_.string() +
                            " is damaged and could not be set aside: it is not written over");
        }
        break;
    }
    base_ = values;
    return values;
}

bool JsonFileDefaultsStorage::save(const DefaultsValue::Dictionary& values) {
    if (unreadable_ || foreign_) {
        return false;
    }
    const auto folder = file_.parent_path();
    if (!folder.empty() && !createPrivateDirectories(folder)) {
        return false;
    }
    const UniqueFd lock = lockFolder(folder);
    if (!lock.valid()) {
        return false;
    }
    // Another process may have saved since: its keys stay, ours (changed or removed here) win.
    DefaultsValue::Dictionary merged;
    ReadStatus status = ReadStatus::ok;
    switch (readDefaultsFile(file_, merged, &status)) {
    case FileRead::absent:
    case FileRead::ok:
        break;
    case FileRead::foreign:
    case FileRead::unreadable:
        noteRefusal(file_, status, "the settings are not saved");
        return false;
    case FileRead::damaged:
        if (!setAside(file_)) {
            noteFileRefusal("Settings file " + file_.string() +
                            " is damaged and could not be set aside: the settings are not saved");
            return false;
        }
        break;
    }
    for (const auto& [key, value] : values) {
        const auto before = base_.find(key);
        if (before == base_.end() || !(before->second == value)) {
            merged.insert_or_assign(key, value);
        }
    }
    for (const auto& [key, value] : base_) {
        if (!values.contains(key)) {
            merged.erase(key);
        }
    }
    const auto text = encodeDefaultsJson(merged);
    if (!text) {
        return false;
    }
    if (!writeFileAtomically(file_, *text, Links::ownToOwnFile)) {
        noteFileRefusal("Settings file " + file_.string() +
                        " could not be written: the settings are not saved");
        return false;
    }
    base_ = values;
    return true;
}

} // namespace platform
