#pragma once

#include "studio/StudioImageCache.h"

#include <QImage>
#include <QString>

#include <filesystem>
#include <optional>

// The studio's three image caches.
struct StudioImageCaches {
    StudioImageCache thumbnailCache{32, 48LL * 1024 * 1024};
    StudioImageCache customPhotoCache{24, 36LL * 1024 * 1024};
    StudioImageCache fishSpriteCache{64, 8LL * 1024 * 1024};

    void clear();
};

// What one studio picture is made from, decided on the GUI thread from the model's state and made on
// a worker thread (the only place that touches the file).
struct StudioImageRequest {
    enum class Kind {
        themeThumbnail = 1, // thumbnailCache under the theme's id
        photoThumbnail,     // customPhotoCache under `key`
        sceneThumbnail,     // customPhotoCache under "scene_thumb:" + the path used
        fishSprite,         // fishSpriteCache, one sprite of an atlas
    };
    Kind kind = Kind::photoThumbnail;
    QString key;
    std::filesystem::path path;
    // Scene thumbnails: this picture, when a file exists there, else `path`.
    std::optional<std::filesystem::path> preferredPath;
    int spriteIndex = 0;

    bool operator==(const StudioImageRequest&) const = default;

    // The thumbnail of a scene picture, or of `preferred` when a file exists there.
    static StudioImageRequest sceneThumbnail(const std::filesystem::path& image,
                                             std::optional<std::filesystem::path> preferred = std::nullopt);

    // The "image://studio/..." address that QML images load it from, and back; none for any other text.
    QString source() const;
    static std::optional<StudioImageRequest> fromProviderId(const QString& id);
};

inline constexpr const char* kStudioImageProviderName = "studio";

// Makes the picture, through its cache. Blocking file input: worker threads only. Null when the file
// does not open (and nothing is cached, so the next request tries again).
QImage loadStudioImage(const StudioImageRequest& request, StudioImageCaches& caches);
