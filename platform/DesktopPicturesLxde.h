#pragma once

#include "platform/DesktopPictures.h"

// LXDE's desktop, drawn by pcmanfm: "wallpaper" and "wallpaper_mode" in the [*] group of
// desktop-items-0.conf under the profile's folder ($XDG_CONFIG_HOME/pcmanfm/<profile>/), one picture
// for all monitors. A running pcmanfm desktop is told through its own --set-wallpaper, which also
// writes the file; without one the file is written directly.
namespace platform {

class DesktopPicturesLxde final : public DesktopPictures {
public:
    // `profile`: pcmanfm's profile; empty takes the running desktop's, else the session's.
    explicit DesktopPicturesLxde(std::string profile = {});

    std::string backendName() const override { return "lxde"; }
    std::vector<DesktopScreen> screens() override;
    std::optional<DesktopPicture> picture(const DesktopScreen& screen) override;
    SetPictureResult setPicture(const DesktopScreen& screen, const DesktopPicture& picture) override;

    std::filesystem::path configFile() const;

private:
    std::string profile_;
};

} // namespace platform
