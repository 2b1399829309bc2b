#pragma once

#include "platform/UserDefaults.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The JSON file form of user defaults. The file is one object of key → value: booleans, integers,
// doubles (always written with a fraction or exponent, so they read back as doubles), texts, arrays
// and objects keep their JSON form; data is an object with the single key "@data" holding base64.
// A dictionary key that starts with "@" is written with one more "@" in front.
namespace platform {

std::optional<std::string> encodeDefaultsJson(const DefaultsValue::Dictionary& values);
// None when the text is not JSON, its top level is not an object or it nests deeper than the store
// allows. Values of no known kind (null) are left out.
std::optional<DefaultsValue::Dictionary> decodeDefaultsJson(std::string_view text);

// Keeps the values in one file. Loading a file that can't be decoded moves it aside to
// "<file>.corrupt" (replacing an earlier one) and starts empty, so nothing is lost by the next save.
// A file that exists but can't be read when loading is left alone: the store starts empty and
// never writes over it. A link of the user to a regular file of the user (as dotfile managers make)
// is read and written through: the atomic write replaces the file it points to and keeps the link.
// Anything else in the file's place (a pipe, a device, another link, another user's file) is never
// opened in a way that could block, counts as absent and is never written. Every such refusal is
// noted (platform::noteFileRefusal) with its reason.
class JsonFileDefaultsStorage final : public DefaultsStorage {
public:
    explicit JsonFileDefaultsStorage(std::filesystem::path file);
    DefaultsValue::Dictionary load() override;
    // Under an exclusive lock on the file's folder, merges the keys this store changed or removed
    // since it last loaded or saved into the file as it is now (so another process's keys are kept),
    // and writes the result with the atomic write. The folder is created with mode 0700 when missing.
    bool save(const DefaultsValue::Dictionary& values) override;

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    DefaultsValue::Dictionary base_; // the values as this store last loaded or saved them
    bool unreadable_ = false;
    bool foreign_ = false;
};

} // namespace platform
