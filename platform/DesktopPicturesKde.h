#pragma once

#include "platform/DesktopPictures.h"

// KDE Plasma through the shell's D-Bus scripting (org.kde.PlasmaShell.evaluateScript): one place per
// desktop containment on a screen. A containment's picture records its wallpaper plugin and the
// settings of that plugin and of the image plugin (the one that shows our pictures), so that a
// slideshow, a colour or Plasma's default wallpaper (the image plugin without a picture) comes back
// exactly; those have no picture path.
namespace platform {

class DesktopPicturesKde final : public DesktopPictures {
public:
    std::string backendName() const override { return "kde"; }
    std::vector<DesktopScreen> screens() override;
    std::optional<DesktopPicture> picture(const DesktopScreen& screen) override;
    SetPictureResult setPicture(const DesktopScreen& screen, const DesktopPicture& picture) override;

    // The scripts sent to the shell, for tests that check what reaches it.
    static std::string readScript();
    // `imageSettings`, `pluginSettings`: JSON objects of the settings to write.
    static std::string setScript(long long containmentId, const std::string& plugin,
                                 const std::string& imageSettings, const std::string& pluginSettings);
};

} // namespace platform
