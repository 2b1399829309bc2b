#pragma once

#include "platform/DesktopPictures.h"

typedef struct _GSettings GSettings;

// GNOME's background settings (org.gnome.desktop.background through GSettings): one picture for all
// monitors, with a light and a dark picture URI and "picture-options".
namespace platform {

class DesktopPicturesGnome final : public DesktopPictures {
public:
    DesktopPicturesGnome();
    ~DesktopPicturesGnome() override;
    DesktopPicturesGnome(const DesktopPicturesGnome&) = delete;
    DesktopPicturesGnome& operator=(const DesktopPicturesGnome&) = delete;

    // False when the schema is not installed; the backend then has no screens.
    bool available() const { return settings_ != nullptr; }

    std::string backendName() const override { return "gnome"; }
    std::vector<DesktopScreen> screens() override;
    std::optional<DesktopPicture> picture(const DesktopScreen& screen) override;
    SetPictureResult setPicture(const DesktopScreen& screen, const DesktopPicture& picture) override;

private:
    GSettings* settings_ = nullptr;
    bool hasDarkUri_ = false;
};

} // namespace platform
