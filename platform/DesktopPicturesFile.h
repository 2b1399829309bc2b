#pragma once

#include "platform/DesktopPictures.h"

// The file-backed desktop: FILE is a JSON object from screen keys to picture paths, and a screen
// without an entry shows the picture under "default". Every set call rewrites FILE atomically and
// appends one JSON line to FILE.log ({"screen":…,"path":…,"result":"ok"|…}). While FILE.fail holds a
// number N > 0, the next set call fails and leaves N − 1 there (for tests; the count is shared by
// every process that uses FILE).
namespace platform {

class DesktopPicturesFile final : public DesktopPictures {
public:
    // `screenKeys`: the program's screens; the keys in FILE other than "default" are screens too.
    DesktopPicturesFile(std::filesystem::path file, std::vector<std::string> screenKeys);

    std::string backendName() const override { return "file"; }
    std::vector<DesktopScreen> screens() override;
    std::optional<DesktopPicture> picture(const DesktopScreen& screen) override;
    SetPictureResult setPicture(const DesktopScreen& screen, const DesktopPicture& picture) override;

    const std::filesystem::path& file() const { return file_; }

private:
    bool takeInjectedFailure();
    void appendLog(const std::string& key, const std::filesystem::path& path, const std::string& result);

    std::filesystem::path file_;
    std::vector<std::string> screenKeys_;
};

} // namespace platform
