/*
 * Turns image files into small QImages: single thumbnails and the eight sprites of a fish atlas.
 * Both routes ask the cache first, then put the file through the same header check, decode it and
 * store the result, so a hit reads no file. The header check comes before decoding, so an image
 * with too long a side is refused before its pixels are read. A file that can't be opened or
 * decoded leaves no cache entry, so the next call tries it again.
 */
#include "studio/StudioImages.h"

#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <system_error>

namespace {

constexpr int kImageSideLimit = 8192;
constexpr int kThumbnailMaxPixels = 640;
constexpr int kSpriteMaxPixels = 128;
constexpr int kSpriteCount = 8;

QString qtPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

bool isAllowedSide(int side) {
    return side >= 1 && side <= kImageSideLimit;
}

} // namespace

std::optional<ValidatedImageSource> validatedImageSource(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code overload turns a file system error into "not a regular file" instead of an
    // exception.
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    QImageReader reader(qtPath(path));
    if (!reader.canRead()) {
        return std::nullopt;
    }
    const QSize size = reader.size();
    // A size the reader can't tell comes back as -1 x -1 and fails the lower bound.
    if (!isAllowedSide(size.width()) || !isAllowedSide(size.height())) {
        return std::nullopt;
    }
    return ValidatedImageSource{path, size.width(), size.height()};
}

QImage cachedThumbnail(StudioImageCache& cache, const QString& key, const std::filesystem::path& path) {
    if (auto cached = cache.find(key)) {
        return *cached;
    }
    const auto source = validatedImageSource(path);
    if (!source) {
        return {};
    }
    QImageReader reader(qtPath(source->path));
    reader.setAutoTransform(true);
    // 4000 x 3000 gives scale 0.16 and 640 x 480. 8192 x 4 would round to a height of 0, which the
    // lower bound of 1 prevents. Qt scales before it turns the image, so the unturned sizes are
    // the right ones here.
    const int longer = std::max(source->pixelWidth, source->pixelHeight);
    if (longer > kThumbnailMaxPixels) {
        const double scale = static_cast<double>(kThumbnailMaxPixels) / longer;
        reader.setScaledSize(QSize(std::max(1, static_cast<int>(std::lround(source->pixelWidth * scale))),
                                   std::max(1, static_cast<int>(std::lround(source->pixelHeight * scale)))));
    }
    QImage thumbnail = reader.read();
    if (thumbnail.isNull()) {
        return {};
    }
    // Qt may give a file named "@2x" a ratio of 2; at 1 the logical size equals the pixel size.
    thumbnail.setDevicePixelRatio(1.0);
    cache.insert(key, thumbnail);
    return thumbnail;
}

QString fishSpriteKey(const std::filesystem::path& atlas, int spriteIndex) {
    // Normalizing works on the text alone: "a/./b.png" and "a/b.png" share a key, while symbolic
    // links aren't resolved.
    return qtPath(atlas.lexically_normal()) + "#idx" + QString::number(spriteIndex);
}

QImage cachedFishSprite(StudioImageCache& cache, const std::filesystem::path& atlas, int spriteIndex) {
    // Clamped before the key is made, so 12 finds the entry of 7 and -3 that of 0.
    const int index = std::clamp(spriteIndex, 0, kSpriteCount - 1);
    const QString key = fishSpriteKey(atlas, index);
    if (auto cached = cache.find(key)) {
        return *cached;
    }
    std::optional<QImage> result;
    {
        // The full atlas lives only inside this scope.
        const auto source = validatedImageSource(atlas);
        if (!source) {
            return {};
        }
        QImageReader reader(qtPath(source->path));
        const QImage decoded = reader.read();
        if (decoded.isNull() || !isAllowedSide(decoded.width()) || !isAllowedSide(decoded.height())) {
            return {};
        }
        const int width = decoded.width();
        const int height = decoded.height();
        // 1024 x 512 gives 4 columns, 256 x 256 cells and 128 x 128 sprites; 600 x 400 gives 2
        // columns, 300 x 200 cells and 128 x 85 sprites.
        const int columns = width >= 2 * height ? 4 : 2;
        const int cellWidth = std::max(1, width / columns);
        const int cellHeight = std::max(1, height / 2);
        const double scale =
            std::min(1.0, static_cast<double>(kSpriteMaxPixels) / std::max(cellWidth, cellHeight));
        const QSize outputSize(std::max(1, static_cast<int>(std::lround(cellWidth * scale))),
                               std::max(1, static_cast<int>(std::lround(cellHeight * scale))));

        std::vector<QImage> cells(static_cast<std::size_t>(2 * columns));
        for (int cell = 0; cell < 2 * columns; ++cell) {
            const int column = cell % columns;
            const int row = (cell / columns) % 2;
            QImage sprite(outputSize, QImage::Format_ARGB32_Premultiplied);
            if (sprite.isNull()) {
                continue;
            }
            sprite.fill(Qt::transparent);
            QPainter painter(&sprite);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(QRect(QPoint(0, 0), outputSize), decoded,
                              QRect(column * cellWidth, row * cellHeight, cellWidth, cellHeight));
            // Ended before the assignment, because copying a QImage that is still being painted
            // makes a deep copy.
            painter.end();
            cells[static_cast<std::size_t>(cell)] = sprite;
        }
        for (int j = 0; j < kSpriteCount; ++j) {
            // With 2 columns, index 5 gives (2 % 2) * 2 + 1, cell 1 again; with 4 columns it gives
            // cell 5.
            const int cell = ((j / columns) % 2) * columns + (j % columns);
            const QImage& sprite = cells[static_cast<std::size_t>(cell)];
            if (sprite.isNull()) {
                continue;
            }
            cache.insert(fishSpriteKey(atlas, j), sprite);
            if (j == index) {
                result = sprite;
            }
        }
    }
    if (result) {
        return *result;
    }
    // Reached when the requested cell's image couldn't be allocated; an entry under its key still
    // serves.
    return cache.find(key).value_or(QImage());
}
