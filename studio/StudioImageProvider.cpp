#include "studio/StudioImageProvider.h"

StudioImageProvider::StudioImageProvider(std::shared_ptr<StudioImageCaches> caches)
    : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading),
      caches_(std::move(caches)) {}

QImage StudioImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    QImage image;
    if (const auto request = StudioImageRequest::fromProviderId(id)) {
        image = loadStudioImage(*request, *caches_);
    }
    if (size) {
        *size = image.size();
    }
    // Thumbnails are already small; a smaller size asked for by the view is scaled here, off the GUI thread.
    if (!image.isNull() && requestedSize.isValid() && requestedSize.width() > 0 &&
        requestedSize.height() > 0 &&
        (requestedSize.width() < image.width() || requestedSize.height() < image.height())) {
        return image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}
