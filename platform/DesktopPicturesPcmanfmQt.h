#pragma once

#include "platform/DesktopPictures.h"

// LXQt's desktop, drawn by pcmanfm-qt: "Wallpaper" and "WallpaperMode" in the [Desktop] group of
// settings.conf under the profile's folder ($XDG_CONFIG_HOME/pcmanfm-qt/<profile>/, read from the
// system's configuration folders while the user has none), one
// picture for the whole X screen. A running pcmanfm-qt desktop is told through "pcmanfm-qt
// --set-wallpaper", which hands the picture to it and ends (the desktop writes its file itself);
// without one the file is written directly. The mode "none" (a plain colour) reads as a picture
// without a path that keeps the picture set beside it. The user's mode always stays: pictures of ours
// come at the screen's size, which every mode shows whole.
namespace platform {

class DesktopPicturesPcmanfmQt final : public DesktopPictures {
public:
    // `profile`: pcmanfm-qt's profile; empty takes the running desktop's at each call, else the
    // session's ("lxqt" in an LXQt session, "default" elsewhere).
    explicit DesktopPicturesPcmanfmQt(std::string profile = {});

    std::string backendName() const override { return "lxqt"; }
    std::vector<DesktopScreen> screens() override;
    std::optional<DesktopPicture> picture(const DesktopScreen& screen) override;
    SetPictureResult setPicture(const DesktopScreen& screen, const DesktopPicture& picture) override;
    std::optional<PictureSize> fittedPictureSize(const DesktopScreen& screen) override;

    std::string profile() const;
    std::filesystem::path settingsFile() const;

private:
    std::string fixedProfile_;
};

} // namespace platform
