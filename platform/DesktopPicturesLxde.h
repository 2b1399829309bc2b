#pragma once

#include "platform/DesktopPictures.h"

// LXDE's desktop, drawn by pcmanfm: "wallpaper" and "wallpaper_mode" in the [*] group of
// desktop-items-0.conf under the profile's folder ($XDG_CONFIG_HOME/pcmanfm/<profile>/), one picture
// for all monitors, the file name as bytes. A running pcmanfm desktop (found among the user's
// processes, never by connecting to its socket, which pcmanfm takes for a new window's request) is
// told through "pcmanfm --set-wallpaper", which also writes the file; without one the file is written
// directly. A plain colour reads as a picture without a path that keeps the picture set beside it.
namespace platform {

class DesktopPicturesLxde final : public DesktopPictures {
public:
    // `profile`: pcmanfm's profile; empty takes the running desktop's at each call, else the session's.
    explicit DesktopPicturesLxde(std::string profile = {});

    std::string backendName() const override { return "lxde"; }
    std::vector<DesktopScreen> screens() override;
    std::optional<DesktopPicture> picture(const DesktopScreen& screen) override;
    SetPictureResult setPicture(const DesktopScreen& screen, const DesktopPicture& picture) override;

    std::filesystem::path configFile() const;
    std::string profile() const;

private:
    std::string fixedProfile_;
};

} // namespace platform
