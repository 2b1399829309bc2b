#include "platform/UserDefaultsJson.h"

#include "platform/Folders.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

using json = nlohmann::json;

constexpr std::string_view dataKey = "@data";
// Larger files are not user defaults; they are set aside rather than read.
constexpr off_t maxFileBytes = 64 * 1024 * 1024;

constexpr std::string_view base64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(const DefaultsValue::Data& data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        const std::uint32_t n = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += base64Alphabet[(n >> 18) & 63];
        out += base64Alphabet[(n >> 12) & 63];
        out += base64Alphabet[(n >> 6) & 63];
        out += base64Alphabet[n & 63];
    }
    if (i < data.size()) {
        const bool two = i + 1 < data.size();
        const std::uint32_t n = (data[i] << 16) | (two ? data[i + 1] << 8 : 0);
        out += base64Alphabet[(n >> 18) & 63];
        out += base64Alphabet[(n >> 12) & 63];
        out += two ? base64Alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<DefaultsValue::Data> base64Decode(std::string_view text) {
    std::array<int, 256> table{};
    table.fill(-1);
    for (std::size_t k = 0; k < base64Alphabet.size(); ++k) {
        table[static_cast<unsigned char>(base64Alphabet[k])] = static_cast<int>(k);
    }
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    DefaultsValue::Data out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int quad[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                quad[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0) {
                return std::nullopt;
            }
            quad[k] = table[static_cast<unsigned char>(c)];
            if (quad[k] < 0) {
                return std::nullopt;
            }
        }
        const std::uint32_t n = (quad[0] << 18) | (quad[1] << 12) | (quad[2] << 6) | quad[3];
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (padding < 2) {
            out.push_back(static_cast<std::uint8_t>((n >> 8) & 0xFF));
        }
        if (padding < 1) {
            out.push_back(static_cast<std::uint8_t>(n & 0xFF));
        }
    }
    return out;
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

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

enum class FileRead { absent, unreadable, tooLarge, ok };

// Reads a regular file; anything else at the path counts as absent. A file that is there but
// can't be read now (no permission, no file descriptors left, an input error) is unreadable.
FileRead readRegularFile(const std::filesystem::path& file, std::string& text) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? FileRead::absent : FileRead::unreadable;
    }
    struct stat info {};
    FileRead result = FileRead::ok;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result = FileRead::absent;
    } else if (info.st_size > maxFileBytes) {
        result = FileRead::tooLarge;
    } else {
        char buffer[65536];
        while (true) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                result = FileRead::unreadable;
                break;
            }
            if (n == 0) {
                break;
            }
            text.append(buffer, static_cast<std::size_t>(n));
            if (text.size() > static_cast<std::size_t>(maxFileBytes)) {
                result = FileRead::tooLarge;
                break;
            }
        }
    }
    ::close(fd);
    return result;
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
    std::string text;
    const FileRead read = readRegularFile(file_, text);
    if (read == FileRead::absent) {
        return {};
    }
    if (read == FileRead::unreadable) {
        // Its values may still be good: never replace it from this store.
        unreadable_ = true;
        return {};
    }
    if (read == FileRead::ok) {
        if (auto decoded = decodeDefaultsJson(text)) {
            return std::move(*decoded);
        }
    }
    std::filesystem::path aside = file_;
    aside += ".corrupt";
    ::rename(file_.c_str(), aside.c_str());
    return {};
}

bool JsonFileDefaultsStorage::save(const DefaultsValue::Dictionary& values) {
    const auto text = encodeDefaultsJson(values);
    if (!text || unreadable_) {
        return false;
    }
    const auto folder = file_.parent_path();
    if (!folder.empty() && !createPrivateDirectories(folder)) {
        return false;
    }
    std::string temporary = file_.string() + ".tmp.XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, *text) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), file_.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
    }
    return ok;
}

} // namespace platform
