#pragma once

#include "studio/StudioImageCache.h"

#include <QImage>
#include <QString>

#include <filesystem>
#include <optional>

// Decoding of the studio's thumbnails and fish sprites. Blocking file input: called on the image
// provider's worker threads, never on the GUI thread.

// An image file that can be opened, with its pixel size (before any orientation is applied).
struct ValidatedImageSource {
    std::filesystem::path path;
    int pixelWidth = 0;
    int pixelHeight = 0;
};

// The file exists, holds an image and its header names a width and height, each 1...8192; else none.
std::optional<ValidatedImageSource> validatedImageSource(const std::filesystem::path& path);

// The cached image under `key`, else a thumbnail of the file at most 640 pixels on its longer side,
// turned upright, stored under `key`. A null image (and nothing cached) when the file doesn't open.
QImage cachedThumbnail(StudioImageCache& cache, const QString& key, const std::filesystem::path& path);

// The sprite of index 0...7 cut from a fish atlas (2 rows of 4 columns, or of 2 columns when the atlas
// is less than twice as wide as high, whose indexes 4 to 7 repeat 0 to 3), at most 128 pixels on its
// longer side. All eight keys "<atlas path>#idx<j>" are filled from one decode. Null on failure.
QImage cachedFishSprite(StudioImageCache& cache, const std::filesystem::path& atlas, int spriteIndex);

// The cache key of one sprite: the atlas's standardized path, "#idx" and the index.
QString fishSpriteKey(const std::filesystem::path& atlas, int spriteIndex);
