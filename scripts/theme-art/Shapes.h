// Vector shapes shared by the pictures and the atlases.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>

#include "scripts/theme-art/Art.h"

namespace art {

// A cherry petal with its narrow base at (0, 0) and its notched tip towards (0, -1); width
// about 0.72.
QPainterPath sakuraPetalPath();

// Paints one petal centred at `centre`, `size` pixels long, turned by `angleDeg`, squashed
// vertically by `squash` (1 = seen face on). `shade` darkens one side (curl), 0...1.
void paintPetal(QPainter& p, QPointF centre, double size, double angleDeg, double squash, QColor base,
                QColor tip, double shade, double opacity = 1.0);

// A five-petal blossom with stamens.
void paintBlossom(QPainter& p, QPointF centre, double radius, double angleDeg, QColor base, QColor tip,
                  double opacity = 1.0);

inline QColor toColor(Rgb c, double alpha = 1.0) {
    return QColor::fromRgbF(clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(float(alpha)));
}

} // namespace art
