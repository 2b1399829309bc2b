#include "platform/DesktopPicturesFile.h"

#include "platform/Files.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

using json = nlohmann::json;

constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;
constexpr const char* kDefaultKey = "default";

std::filesystem::path besideFile(const std::filesystem::path& file, const char* suffix) {
    return file.parent_path() / (file.filename().string() + suffix);
}

// The mapping in FILE: empty when FILE is absent; none when it is there but not a JSON object.
std::optional<json> readMapping(const std::filesystem::path& file) {
    const ReadResult read = readFileSafely(file, kMaxFileBytes);
    if (read.status == ReadStatus::absent) {
        return json::object();
    }
    if (!read.ok()) {
        return std::nullopt;
    }
    json mapping = json::parse(read.bytes, nullptr, false);
    if (!mapping.is_object()) {
        return std::nullopt;
    }
    return mapping;
}

} // namespace

DesktopPicturesFile::DesktopPicturesFile(std::filesystem::path file, std::vector<std::string> screenKeys)
    : file_(std::move(file)), screenKeys_(std::move(screenKeys)) {}

std::vector<DesktopScreen> DesktopPicturesFile::screens() {
    std::vector<std::string> keys;
    const auto add = [&keys](const std::string& key) {
        if (!key.empty() && std::find(keys.begin(), keys.end(), key) == keys.end()) {
            keys.push_back(key);
        }
    };
    for (const auto& key : screenKeys_) {
        add(key);
    }
    if (const auto mapping = readMapping(file_)) {
        for (const auto& [key, value] : mapping->items()) {
            if (key != kDefaultKey && value.is_string()) {
                add(key);
            }
        }
    }
    if (keys.empty()) {
        keys.push_back(kDefaultKey);
    }
    std::vector<DesktopScreen> result;
    for (const auto& key : keys) {
        result.push_back({key, key, -1});
    }
    return result;
}

std::optional<DesktopPicture> DesktopPicturesFile::picture(const DesktopScreen& screen) {
    const auto mapping = readMapping(file_);
    if (!mapping) {
        return std::nullopt;
    }
    for (const std::string& key : {screen.identity, std::string(kDefaultKey)}) {
        const auto found = mapping->find(key);
        if (found != mapping->end() && found->is_string()) {
            const std::string path = found->get<std::string>();
            if (path.empty()) {
                return std::nullopt;
            }
            return DesktopPicture{path, {}, {}};
        }
    }
    return std::nullopt;
}

SetPictureResult DesktopPicturesFile::setPicture(const DesktopScreen& screen, const DesktopPicture& picture) {
    const std::string key = screen.identity;
    if (takeInjectedFailure()) {
        appendLog(key, picture.path, "injected failure");
        return {false, "injected failure"};
    }
    auto mapping = readMapping(file_);
    if (!mapping) {
        // Never replace a file we can't read: it may hold someone's settings.
        appendLog(key, picture.path, "unreadable file");
        return {false, "the pictures file is not a readable JSON object"};
    }
    if (!picture.path.empty()) {
        (*mapping)[key] = picture.path.string();
    } else if (const auto fallback = mapping->find(kDefaultKey);
               fallback != mapping->end() && fallback->is_string() && !fallback->get<std::string>().empty()) {
        // No picture: an empty entry, since without one the screen would show the default picture.
        (*mapping)[key] = "";
    } else {
        mapping->erase(key);
    }
    if (!writeFileAtomically(file_, mapping->dump(2, ' ', false, json::error_handler_t::replace) + "\n")) {
        appendLog(key, picture.path, "write failed");
        return {false, "the pictures file could not be written"};
    }
    appendLog(key, picture.path, "ok");
    return {true, {}};
}

bool DesktopPicturesFile::takeInjectedFailure() {
    const std::filesystem::path failFile = besideFile(file_, ".fail");
    const auto bytes = readFileBytes(failFile, 64);
    if (!bytes) {
        return false;
    }
    long count = 0;
    const auto begin = bytes->data();
    const auto end = begin + bytes->size();
    const auto [next, error] = std::from_chars(begin, end, count);
    if (error != std::errc() || count <= 0) {
        return false;
    }
    writeFileAtomically(failFile, std::to_string(count - 1) + "\n");
    return true;
}

void DesktopPicturesFile::appendLog(const std::string& key, const std::filesystem::path& path,
                                    const std::string& result) {
    const json line = {{"screen", key}, {"path", path.string()}, {"result", result}};
    const std::string text = line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    const std::filesystem::path logFile = besideFile(file_, ".log");
    UniqueFd fd(::open(logFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.valid()) {
        // One write per line keeps lines of several processes apart.
        [[maybe_unused]] const ssize_t written = ::write(fd.get(), text.data(), text.size());
    }
}

} // namespace platform
