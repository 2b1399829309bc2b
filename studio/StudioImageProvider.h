#pragma once

#include "studio/StudioImageRequest.h"

#include <QQuickImageProvider>

#include <memory>

// Serves "image://studio/..." addresses (StudioImageRequest::source) to the QML images, decoding on
// the engine's image threads, never on the GUI thread. Holds the caches it fills, so they outlive
// whichever of the model and the engine goes first.
class StudioImageProvider : public QQuickImageProvider {
public:
    explicit StudioImageProvider(std::shared_ptr<StudioImageCaches> caches);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    std::shared_ptr<StudioImageCaches> caches_;
};
