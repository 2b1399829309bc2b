#include "shared/stage/MetalSharedResources.h"

#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QOpenGLFunctions_4_3_Core>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <vector>

#include "shared/stage/AstcEncoder.h"
#include "shared/stage/TextureCache.h"

namespace fs = std::filesystem;

namespace {

// Decodes the picture upright, downscaled so that its longer side is at most maxDimension, as
// premultiplied RGBA8 in sRGB. A null image when it can't be read or a side is outside 1...16384.
QImage decodePicture(const fs::path& imageURL, int maxDimension) {
    QImageReader reader(QString::fromStdString(imageURL.string()));
    reader.setAutoTransform(true);
    reader.setAllocationLimit(1100); // MiB: a 16384 x 16384 picture
    const QSize stored = reader.size();
    const int longer = stored.isValid() ? std::max(stored.width(), stored.height()) : 0;
    if (maxDimension > 0 && longer > maxDimension) {
        const double f = static_cast<double>(maxDimension) / longer;
        reader.setScaledSize(QSize(std::max(1, static_cast<int>(std::lround(stored.width() * f))),
                                   std::max(1, static_cast<int>(std::lround(stored.height() * f)))));
    } else if (longer > TextureCache::kMaxSide) {
        return {};
    }
    QImage image = reader.read();
    if (!image.isNull() && maxDimension > 0 && std::max(image.width(), image.height()) > maxDimension) {
        // A format that can't tell its size before decoding.
        image = image.scaled(maxDimension, maxDimension, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (image.isNull() || image.width() < 1 || image.height() < 1 || image.width() > TextureCache::kMaxSide ||
        image.height() > TextureCache::kMaxSide) {
        return {};
    }
    if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb)) {
        image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    }
    return image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

} // namespace

StageTexture MetalSharedResources::textureFromCacheFile(const fs::path& file) {
    std::optional<std::vector<std::uint8_t>> bytes = TextureCache::readCacheFile(file);
    if (!bytes) {
        return nullptr;
    }
    std::optional<TextureCache::AstcImage> astc = TextureCache::parseAstcFile(*bytes);
    // A file without the smaller levels (an earlier version's) is encoded again, with them.
    if (!astc || (mipmapsEnabled && !astc->hasAllLevels())) {
        return nullptr;
    }
    std::vector<std::span<const std::uint8_t>> levels{astc->blocks};
    if (mipmapsEnabled) {
        levels.insert(levels.end(), astc->lowerLevels.begin(), astc->lowerLevels.end());
    }
    return stagegl::makeASTCTexture(astc->width, astc->height, levels);
}

StageTexture MetalSharedResources::filteredLevel(const StageTexture& source, int width, int height) {
    if (source == nullptr || width < 1 || height < 1) {
        return nullptr;
    }
    const GLuint program = levelProgram();
    QOpenGLFunctions_4_3_Core* gl = stagegl::current();
    StageTexture level = program != 0 ? stagegl::makeOutputTexture(width, height) : nullptr;
    if (gl == nullptr || level == nullptr) {
        return nullptr;
    }
    gl->glUseProgram(program);
    gl->glActiveTexture(GL_TEXTURE1);
    gl->glBindTexture(GL_TEXTURE_2D, source->id);
    gl->glBindSampler(1, linearSampler);
    gl->glBindImageTexture(0, level->id, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA8);
    // In bands of rows: a renderer that runs one dispatch at a time for every context (llvmpipe) lets
    // the stages' frames in between, rather than after the whole level.
    constexpr int kBandRows = 64;
    GLuint band = 0;
    gl->glGenBuffers(1, &band);
    gl->glBindBuffer(GL_UNIFORM_BUFFER, band);
    const GLint firstRow[4] = {0, 0, 0, 0};
    gl->glBufferData(GL_UNIFORM_BUFFER, sizeof firstRow, firstRow, GL_STREAM_DRAW);
    gl->glBindBufferBase(GL_UNIFORM_BUFFER, 0, band);
    for (GLint row = 0; row < height; row += kBandRows) {
        gl->glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof row, &row);
        gl->glDispatchCompute(static_cast<GLuint>((width + 15) / 16),
                              static_cast<GLuint>((std::min(kBandRows, height - row) + 15) / 16), 1);
    }
    gl->glBindBufferBase(GL_UNIFORM_BUFFER, 0, 0);
    gl->glBindBuffer(GL_UNIFORM_BUFFER, 0);
    gl->glDeleteBuffers(1, &band);
    gl->glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glUseProgram(0);
    if (filteredLevelObserver) {
        filteredLevelObserver(width, height);
    }
    return level;
}

StageTexture MetalSharedResources::loadTexture(const fs::path& imageURL, int maxDimension) {
    const bool compressed = supportsASTC_ && compressedTexturesEnabled;
    fs::path cacheFile;
    const fs::path folder = compressed ? textureCacheFolder() : fs::path();
    if (!folder.empty()) {
        cacheFile = folder / TextureCache::cacheFileName(imageURL, maxDimension);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(cacheFile, ec))) {
            if (StageTexture texture = textureFromCacheFile(cacheFile)) {
                const auto now = fs::file_time_type::clock::now();
                const auto mtime = fs::last_write_time(cacheFile, ec);
                if (!ec && now - mtime > std::chrono::seconds(120)) {
                    fs::last_write_time(cacheFile, now, ec);
                }
                return texture;
            }
            fs::remove(cacheFile, ec);
        }
    }

    const QImage image = decodePicture(imageURL, maxDimension);
    if (image.isNull()) {
        return nullptr;
    }
    StageTexture texture =
        stagegl::makeRGBA8Texture(image.width(), image.height(), image.constBits(), mipmapsEnabled);
    if (texture != nullptr && !folder.empty()) {
        // The encode takes a while for large pictures: the stage starts with the uncompressed texture
        // and later loads read the cache file.
        cacheQueue_->post([image, cacheFile, folder](const std::stop_token& stop) {
            // Rows of 4-byte pixels are tightly packed in a QImage.
            const std::optional<std::string> file = astcCacheFile(
                image.constBits(), image.width(), image.height(), [&stop] { return !stop.stop_requested(); });
            if (file && !stop.stop_requested() && TextureCache::writeAtomically(cacheFile, *file)) {
                TextureCache::pruneTextureCache(folder, TextureCache::kMaxFiles, TextureCache::kMaxBytes);
            }
        });
    }
    return texture;
}
