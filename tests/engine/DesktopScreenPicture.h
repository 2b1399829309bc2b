#pragma once

// Whether the screen shows a desktop picture: the engine's still or the user's own, as the desktop's
// program drew it.
#include <QImage>
#include <QPoint>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace desktop_test {

// How far the screen, right of the icon column, is from `picture` scaled to cover it (the still's
// "zoom" style): the mean difference per colour channel, 0 to 255.
inline double distanceFromCoveringPicture(const QImage& screen, const std::filesystem::path& picture) {
    QImage image(QString::fromStdString(picture.string()));
    if (screen.isNull() || image.isNull()) {
        return 255;
    }
    image = image.scaled(screen.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
    image = image.copy((image.width() - screen.width()) / 2, (image.height() - screen.height()) / 2,
                       screen.width(), screen.height());
    double sum = 0;
    long count = 0;
    for (int y = 0; y < screen.height(); y += 2) {
        const auto* p = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = screen.width() / 3; x < screen.width(); x += 2) {
            sum += std::abs(qRed(p[x]) - qRed(q[x])) + std::abs(qGreen(p[x]) - qGreen(q[x])) +
                   std::abs(qBlue(p[x]) - qBlue(q[x]));
            count += 3;
        }
    }
    return sum / static_cast<double>(count);
}

// Whether the screen shows `colour` a little up and left of its middle: where a centred or tiled
// picture of that colour shows, beside the pointer (the framebuffer holds the pointer too).
inline bool showsColourNearTheMiddle(const QImage& screen, QColor colour) {
    return !screen.isNull() && screen.pixelColor(screen.rect().center() - QPoint(20, 14)) == colour;
}

} // namespace desktop_test
