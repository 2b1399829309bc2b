/*
 * Turns a picture request into an image address, turns the address's text back into a request, and
 * makes the picture through the cache its kind selects. source and fromProviderId are two halves
 * of one format, so a change to the order, number or encoding of the parts must be made in both.
 * Parsing checks only the form of the text; the file system is first consulted in loadStudioImage.
 */
#include "studio/StudioImageRequest.h"

#include "studio/StudioImages.h"

#include <QByteArray>
#include <QStringList>

#include <system_error>

namespace {

constexpr auto kBase64Options = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QString encodePart(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toBase64(kBase64Options));
}

std::optional<QString> decodePart(const QString& part) {
    // Without the abort flag, invalid characters would be skipped and a damaged part could decode
    // to a different text.
    const auto decoded = QByteArray::fromBase64Encoding(
        part.toLatin1(), kBase64Options | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return QString::fromUtf8(*decoded);
}

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

void StudioImageCaches::clear() {
    thumbnailCache.clear();
    customPhotoCache.clear();
    fishSpriteCache.clear();
}

// `key` stays empty, because loadStudioImage builds the cache key from the path it ends up using.
StudioImageRequest StudioImageRequest::sceneThumbnail(const std::filesystem::path& image,
                                                      std::optional<std::filesystem::path> preferred) {
    StudioImageRequest request;
    request.kind = Kind::sceneThumbnail;
    request.path = image;
    request.preferredPath = std::move(preferred);
    return request;
}

// image://studio/<kind>/<key>/<path>/<preferred path>/<sprite index>, texts in unpadded base64url,
// so that no path character can reach the address's syntax.
QString StudioImageRequest::source() const {
    // A photo thumbnail with key "a", path "/p" and no preferred path gives 2/YQ/L3A/-/0. The lone
    // "-" can't be mistaken for an encoded path, as base64 never yields a single character.
    const QStringList parts{
        QString::number(static_cast<int>(kind)),
        encodePart(key),
        encodePart(pathText(path)),
        preferredPath ? encodePart(pathText(*preferredPath)) : QString("-"),
        QString::number(spriteIndex),
    };
    return QString("image://%1/%2").arg(kStudioImageProviderName, parts.join('/'));
}

std::optional<StudioImageRequest> StudioImageRequest::fromProviderId(const QString& id) {
    // Empty parts are kept by split, so a scene thumbnail's empty key still counts towards the
    // five.
    const QStringList parts = id.split('/');
    if (parts.size() != 5) {
        return std::nullopt;
    }
    bool kindOk = false;
    bool indexOk = false;
    const int kind = parts[0].toInt(&kindOk);
    const int spriteIndex = parts[4].toInt(&indexOk);
    // These bounds keep the cast below within the enumerators; a kind added after the last one
    // needs the upper bound moved.
    if (!kindOk || !indexOk || kind < static_cast<int>(Kind::themeThumbnail) ||
        kind > static_cast<int>(Kind::fishSprite)) {
        return std::nullopt;
    }
    const auto key = decodePart(parts[1]);
    const auto path = decodePart(parts[2]);
    if (!key || !path) {
        return std::nullopt;
    }
    StudioImageRequest request;
    request.kind = static_cast<Kind>(kind);
    request.key = *key;
    request.path = path->toStdString();
    request.spriteIndex = spriteIndex;
    if (parts[3] != "-") {
        const auto preferred = decodePart(parts[3]);
        if (!preferred) {
            return std::nullopt;
        }
        request.preferredPath = std::filesystem::path(preferred->toStdString());
    }
    return request;
}

QImage loadStudioImage(const StudioImageRequest& request, StudioImageCaches& caches) {
    switch (request.kind) {
    case StudioImageRequest::Kind::themeThumbnail:
        return cachedThumbnail(caches.thumbnailCache, request.key, request.path);
    case StudioImageRequest::Kind::photoThumbnail:
        return cachedThumbnail(caches.customPhotoCache, request.key, request.path);
    case StudioImageRequest::Kind::sceneThumbnail: {
        std::filesystem::path image = request.path;
        std::error_code error;
        // With an error_code the check doesn't throw; a failed one counts as absent and `path` is
        // used.
        if (request.preferredPath && std::filesystem::exists(*request.preferredPath, error)) {
            image = *request.preferredPath;
        }
        // Keyed by the path chosen, so when the preferred file appears or vanishes, the other
        // picture's entry is not served in its place.
        return cachedThumbnail(caches.customPhotoCache, "scene_thumb:" + pathText(image), image);
    }
    case StudioImageRequest::Kind::fishSprite:
        return cachedFishSprite(caches.fishSpriteCache, request.path, request.spriteIndex);
    }
    return {};
}
