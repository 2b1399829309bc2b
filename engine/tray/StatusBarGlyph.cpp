#include "engine/tray/StatusBarGlyph.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <cstdlib>
#include <string_view>

namespace {

constexpr double gridSize = 18.0;
constexpr double dimmedOpacity = 0.38;

QPainterPath horizonPath() {
    QPainterPath path;
    path.moveTo(0.6, 0);
    path.lineTo(0.6, 11.3);
    path.quadTo(2.65, 12.4, 4.15, 11.55);
    path.quadTo(6.55, 9.0, 8.45, 8.8);
    path.quadTo(10.75, 9.05, 13.35, 11.5);
    path.quadTo(15.25, 12.8, 17.4, 13.1);
    path.lineTo(17.4, 0);
    path.closeSubpath();
    return path;
}

QPainterPath waveBandPath() {
    QPainterPath path;
    path.moveTo(0.6, 7.2);
    path.lineTo(0.6, 10.35);
    path.quadTo(2.65, 11.45, 4.15, 10.6);
    path.quadTo(6.55, 8.05, 8.45, 7.85);
    path.quadTo(10.75, 8.1, 13.35, 10.55);
    path.quadTo(15.25, 11.85, 17.4, 12.15);
    path.lineTo(17.4, 7.2);
    path.closeSubpath();
    return path;
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return color;
}

} // namespace

bool drawStatusBarGlyph(QPainter& painter, const QRectF& target, const QColor& color) {
    if (!painter.isActive()) {
        return false;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The grid's origin is its bottom-left corner.
    painter.translate(target.left(), target.bottom());
    painter.scale(target.width() / gridSize, -target.height() / gridSize);

    QPainterPath outline;
    outline.addRoundedRect(QRectF(1.25, 1.25, 15.5, 15.5), 3.85, 3.85);

    painter.save();
    painter.setClipPath(outline);
    const QPainterPath horizon = horizonPath();

    // The moon, above the horizon only.
    {
        painter.save();
        QPainterPath sky;
        sky.setFillRule(Qt::OddEvenFill);
        sky.addRect(QRectF(0, 0, gridSize, gridSize));
        sky.addPath(horizon);
        painter.setClipPath(sky, Qt::IntersectClip);
        QPainterPath moon;
        moon.addEllipse(QRectF(8.95 - 3.95, 11.05 - 3.95, 7.9, 7.9));
        painter.fillPath(moon, color);
        painter.restore();
    }

    painter.fillPath(waveBandPath(), withAlpha(color, 0.76));

    QPainterPath reflection;
    reflection.addRoundedRect(QRectF(3.85, 5.1, 10.3, 1.06), 0.53, 0.53);
    reflection.addRoundedRect(QRectF(5.55, 3.35, 6.9, 0.98), 0.49, 0.49);
    painter.fillPath(reflection, color);
    painter.restore();

    QPen pen(color, 1.32);
    painter.strokePath(outline, pen);
    painter.restore();
    return true;
}

QImage renderStatusBarGlyph(int pixels, const QColor& color) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawStatusBarGlyph(painter, QRectF(0, 0, pixels, pixels), color);
    painter.end();
    return image;
}

QIcon makeStatusBarIcon(const QColor& color, bool dimmed) {
    const QColor ink = dimmed ? withAlpha(color, dimmedOpacity) : color;
    QIcon icon;
    for (const int pixels : {16, 18, 22, 24, 32, 36, 48, 64}) {
        icon.addPixmap(QPixmap::fromImage(renderStatusBarGlyph(pixels, ink)));
    }
    return icon;
}

QColor inkOnBar(const QColor& background, const QColor& text) {
    // Half the luminance scale apart: the icon's thin strokes still read.
    constexpr int standsOut = 128;
    const int backgroundGray = qGray(background.rgb());
    if (std::abs(qGray(text.rgb()) - backgroundGray) >= standsOut) {
        return text;
    }
    return backgroundGray >= 128 ? QColor(Qt::black) : QColor(Qt::white);
}

QColor panelForegroundColor(const std::optional<QColor>& barInk) {
    if (barInk) {
        return *barInk;
    }
    // swaybar draws its own bar, black with white text unless the user's configuration colours it,
    // whatever the application palette says.
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    if (desktop != nullptr && std::string_view(desktop).find("sway") != std::string_view::npos) {
        return Qt::white;
    }
    if (!qGuiApp) {
        return Qt::black;
    }
    return QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
}
