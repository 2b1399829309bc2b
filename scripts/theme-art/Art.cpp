#include "scripts/theme-art/Art.h"

#include <QFile>
#include <QImageWriter>

#include <algorithm>
#include <atomic>
#include <thread>

namespace art {

void parallelRows(int rows, const std::function<void(int)>& fn) {
    unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::atomic<int> nextRow{0};
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < workers; ++i) {
        threads.emplace_back([&] {
            for (int y = nextRow++; y < rows; y = nextRow++)
                fn(y);
        });
    }
    for (auto& t : threads)
        t.join();
}

Rgb Canvas::sample(float x, float y) const {
    x = std::clamp(x, 0.0f, float(w_ - 1));
    y = std::clamp(y, 0.0f, float(h_ - 1));
    int x0 = int(x), y0 = int(y);
    int x1 = std::min(x0 + 1, w_ - 1), y1 = std::min(y0 + 1, h_ - 1);
    float tx = x - x0, ty = y - y0;
    Rgb top = mix(at(x0, y0), at(x1, y0), tx);
    Rgb bottom = mix(at(x0, y1), at(x1, y1), tx);
    return mix(top, bottom, ty);
}

void Canvas::forEach(const std::function<void(int, int, Rgb&)>& fn) {
    parallelRows(h_, [&](int y) {
        for (int x = 0; x < w_; ++x)
            fn(x, y, at(x, y));
    });
}

QImage Canvas::toImage() const {
    QImage image(w_, h_, QImage::Format_RGB32);
    parallelRows(h_, [&](int y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w_; ++x) {
            const Rgb& c = at(x, y);
            line[x] = qRgb(int(clamp01(c.r) * 255.0f + 0.5f), int(clamp01(c.g) * 255.0f + 0.5f),
                           int(clamp01(c.b) * 255.0f + 0.5f));
        }
    });
    return image;
}

void Canvas::fromImage(const QImage& source) {
    QImage image = source.convertToFormat(QImage::Format_RGB32);
    parallelRows(h_, [&](int y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w_; ++x) {
            at(x, y) = {qRed(line[x]) / 255.0f, qGreen(line[x]) / 255.0f, qBlue(line[x]) / 255.0f};
        }
    });
}

bool writeJpeg(const QImage& image, const QString& path, int quality) {
    QImageWriter writer(path, "jpeg");
    writer.setQuality(quality);
    writer.setOptimizedWrite(true);
    writer.setProgressiveScanWrite(true);
    return writer.write(image.convertToFormat(QImage::Format_RGB32));
}

bool writePng(const QImage& image, const QString& path) {
    QImageWriter writer(path, "png");
    writer.setCompression(100); // 0...100, 100 = smallest file
    return writer.write(image);
}

QImage downscale(const QImage& image, int w, int h) {
    return image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage enlarge(const QImage& image, int factor) {
    return image.scaled(image.width() * factor, image.height() * factor, Qt::IgnoreAspectRatio,
                        Qt::FastTransformation);
}

} // namespace art
