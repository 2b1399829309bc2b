#pragma once

#include "platform/DesktopPictures.h"

// KDE Plasma through the shell's D-Bus scripting (org.kde.PlasmaShell.evaluateScript): one place per
// desktop containment on a screen, recording the containment's wallpaper plugin beside the picture
// of the image plugin.
namespace platform {

class DesktopPicturesKde final : public DesktopPictures {
public:
    std::string backendName() const override { return "kde"; }
    std::vector<DesktopScreen> screens() override;
    std::optional<DesktopPicture> picture(const DesktopScreen& screen) override;
    SetPictureResult setPicture(const DesktopScreen& screen, const DesktopPicture& picture) override;

    // The scripts sent to the shell, for tests that check what reaches it.
    static std::string readScript();
    static std::string setScript(long long containmentId, const std::string& plugin,
                                 const std::string& imageUri, const std::string& fillMode);
};

} // namespace platform
