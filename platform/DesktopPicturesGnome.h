#pragma once

#include "platform/DesktopPictures.h"

typedef struct _GSettings GSettings;

// GNOME's background settings (org.gnome.desktop.background through GSettings): one picture for all
// monitors, with a light and a dark picture URI and "picture-options". MATE and Cinnamon keep theirs
// the same way under their own schema and picture key.
namespace platform {

// Where a desktop of GNOME's kind keeps its background.
struct GSettingsBackground {
    const char* backend;    // the backend's name
    const char* schema;     // also the identity of its one screen
    const char* pictureKey; // the picture: a file URI, or a plain path where `pathKey`
    bool pathKey = false;
    const char* darkKey = nullptr; // the picture of the dark style, where the desktop has one
};

inline constexpr GSettingsBackground kGnomeBackground{"gnome", "org.gnome.desktop.background", "picture-uri",
                                                      false, "picture-uri-dark"};
inline constexpr GSettingsBackground kMateBackground{"mate", "org.mate.background", "picture-filename", true};
inline constexpr GSettingsBackground kCinnamonBackground{"cinnamon", "org.cinnamon.desktop.background",
                                                         "picture-uri"};

class DesktopPicturesGnome final : public DesktopPictures {
public:
    explicit DesktopPicturesGnome(const GSettingsBackground& where = kGnomeBackground);
    ~DesktopPicturesGnome() override;
    DesktopPicturesGnome(const DesktopPicturesGnome&) = delete;
    DesktopPicturesGnome& operator=(const DesktopPicturesGnome&) = delete;

    // False when the schema is not installed; the backend then has no screens.
    bool available() const { return settings_ != nullptr; }

    std::string backendName() const override { return where_.backend; }
    std::vector<DesktopScreen> screens() override;
    std::optional<DesktopPicture> picture(const DesktopScreen& screen) override;
    SetPictureResult setPicture(const DesktopScreen& screen, const DesktopPicture& picture) override;

private:
    std::string location(const std::filesystem::path& path) const;

    GSettingsBackground where_;
    GSettings* settings_ = nullptr;
    bool hasDarkUri_ = false;
};

} // namespace platform
