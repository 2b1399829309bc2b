#pragma once

// Whether the screen shows a desktop picture: the engine's still or the user's own, as the desktop's
// program drew it.
#include <QImage>
#include <QPoint>

#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace desktop_test {

// `picture` scaled to cover `size` and cut from its middle (the still's "zoom" style); a null picture
// where it can't be read.
inline QImage coveringPicture(const std::filesystem::path& picture, QSize size) {
    QImage image(QString::fromStdString(picture.string()));
    if (image.isNull() || size.isEmpty()) {
        return {};
    }
    image = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
    return image.copy((image.width() - size.width()) / 2, (image.height() - size.height()) / 2, size.width(),
                      size.height());
}

// The mean difference per colour channel (0 to 255) of two pictures of one size inside `area` of the
// screen, every second pixel of every second row, the picture's pixels taken `shift` away (`area`
// moved by it stays inside the picture).
inline double meanDistance(const QImage& screen, const QImage& image, const QRect& area, QPoint shift = {}) {
    double sum = 0;
    long count = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        const auto* p = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(image.constScanLine(y + shift.y())) + shift.x();
        for (int x = area.left(); x <= area.right(); x += 2) {
            sum += std::abs(qRed(p[x]) - qRed(q[x])) + std::abs(qGreen(p[x]) - qGreen(q[x])) +
                   std::abs(qBlue(p[x]) - qBlue(q[x]));
            count += 3;
        }
    }
    return count > 0 ? sum / static_cast<double>(count) : 255;
}

// How far the screen, right of the icon column, is from `picture` scaled to cover it (the still's
// "zoom" style): the mean difference per colour channel, 0 to 255.
inline double distanceFromCoveringPicture(const QImage& screen, const std::filesystem::path& picture) {
    const QImage image = coveringPicture(picture, screen.size());
    if (screen.isNull() || image.isNull()) {
        return 255;
    }
    return meanDistance(screen.convertToFormat(QImage::Format_RGB32), image,
                        QRect(QPoint(screen.width() / 3, 0), screen.rect().bottomRight()));
}

// The same, but the largest of the means over a grid of tiles right of the icon column, each tile
// matched against the picture moved by up to two pixels (desktops round the scaled picture's place
// apart): a picture drawn at another size or place than the screen's stands out in some tile, while
// the mean over the whole screen may hide it in a dark, even scene.
inline double largestTileDistanceFromCoveringPicture(const QImage& screen,
                                                     const std::filesystem::path& picture) {
    const QImage image = coveringPicture(picture, screen.size());
    if (screen.isNull() || image.isNull()) {
        return 255;
    }
    const QImage shown = screen.convertToFormat(QImage::Format_RGB32);
    constexpr int kColumns = 6;
    constexpr int kRows = 6;
    constexpr int kSlack = 2;
    const int left = screen.width() / 3;
    double largest = 0;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const QPoint from(left + (screen.width() - left) * column / kColumns,
                              screen.height() * row / kRows);
            const QPoint to(left + (screen.width() - left) * (column + 1) / kColumns - 1,
                            screen.height() * (row + 1) / kRows - 1);
            const QRect tile =
                QRect(from, to).intersected(screen.rect().adjusted(kSlack, kSlack, -kSlack, -kSlack));
            double nearest = 255;
            for (int dy = -kSlack; dy <= kSlack; ++dy) {
                for (int dx = -kSlack; dx <= kSlack; ++dx) {
                    nearest = std::min(nearest, meanDistance(shown, image, tile, QPoint(dx, dy)));
                }
            }
            largest = std::max(largest, nearest);
        }
    }
    return largest;
}

// Whether the screen shows `colour` a little up and left of its middle: where a centred or tiled
// picture of that colour shows, beside the pointer (the framebuffer holds the pointer too).
inline bool showsColourNearTheMiddle(const QImage& screen, QColor colour) {
    return !screen.isNull() && screen.pixelColor(screen.rect().center() - QPoint(20, 14)) == colour;
}

} // namespace desktop_test
