#pragma once

#include "platform/DesktopPictures.h"

// Xfce's desktop through xfconf (channel "xfce4-desktop" over D-Bus): one place per monitor and
// workspace, "/backdrop/screen<N>/monitor<name>/workspace<M>/last-image" with its "image-style".
namespace platform {

class DesktopPicturesXfce final : public DesktopPictures {
public:
    std::string backendName() const override { return "xfce"; }
    std::vector<DesktopScreen> screens() override;
    std::optional<DesktopPicture> picture(const DesktopScreen& screen) override;
    SetPictureResult setPicture(const DesktopScreen& screen, const DesktopPicture& picture) override;
};

} // namespace platform
