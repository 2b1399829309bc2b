/*
 * Draws cherry petals and blossoms from one unit outline. paintPetal fits that outline to its
 * place through the painter's transform and adds gradients, shadow and veins; paintBlossom calls
 * it five times around a centre and puts the heart and stamens on top. Both save and restore the
 * painter, so the caller's state survives.
 */
#include "scripts/theme-art/Shapes.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <cmath>

namespace art {

QPainterPath sakuraPetalPath() {
    QPainterPath path;
    path.moveTo(0, 0);
    path.cubicTo(0.30, -0.08, 0.42, -0.55, 0.30, -0.92);
    path.quadTo(0.20, -1.02, 0.10, -0.98);
    path.quadTo(0.03, -0.90, 0.0, -0.84); // notch
    path.quadTo(-0.03, -0.90, -0.10, -0.98);
    path.quadTo(-0.20, -1.02, -0.30, -0.92);
    path.cubicTo(-0.42, -0.55, -0.30, -0.08, 0, 0);
    path.closeSubpath();
    return path;
}

void paintPetal(QPainter& p, QPointF centre, double size, double angleDeg, double squash, QColor base,
                QColor tip, double shade, double opacity) {
    // Built on the first call and reused, as the outline doesn't depend on the arguments.
    static const QPainterPath petal = sakuraPetalPath();
    p.save();
    p.setOpacity(opacity);
    p.translate(centre);
    // Qt applies these steps to the petal in reverse: centre, enlarge, turn, squash, move.
    // Squashing after the turn flattens it along the picture's vertical, whatever its angle.
    p.scale(1.0, squash);
    p.rotate(angleDeg);
    p.scale(size, size);
    p.translate(0, 0.5); // centre the petal on its middle
    QLinearGradient g(0, 0, 0, -1);
    g.setColorAt(0.0, base);
    g.setColorAt(0.55, QColor::fromRgbF((base.redF() + tip.redF()) / 2, (base.greenF() + tip.greenF()) / 2,
                                        (base.blueF() + tip.blueF()) / 2));
    g.setColorAt(1.0, tip);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(petal);
    if (shade > 0) {
        // One half in shadow: the petal curls away from the light.
        QLinearGradient s(-0.4, 0, 0.4, 0);
        s.setColorAt(0.0, QColor::fromRgbF(0.25, 0.05, 0.15, 0.55 * shade));
        s.setColorAt(0.5, QColor::fromRgbF(0.25, 0.05, 0.15, 0.10 * shade));
        s.setColorAt(1.0, QColor::fromRgbF(1, 1, 1, 0.10 * shade));
        p.setBrush(s);
        p.drawPath(petal);
    }
    // Fine veins from the base.
    QPen vein(QColor::fromRgbF(base.redF() * 0.85, base.greenF() * 0.7, base.blueF() * 0.8, 0.22));
    // In units of the petal's length: 1.8 pixels for a size of 100.
    vein.setWidthF(0.018);
    p.setPen(vein);
    p.setBrush(Qt::NoBrush);
    for (int i = -2; i <= 2; ++i) {
        QPainterPath v;
        v.moveTo(0, -0.02);
        v.quadTo(i * 0.08, -0.4, i * 0.11, -0.74);
        p.drawPath(v);
    }
    p.restore();
}

void paintBlossom(QPainter& p, QPointF centre, double radius, double angleDeg, QColor base, QColor tip,
                  double opacity) {
    for (int i = 0; i < 5; ++i) {
        double a = angleDeg + i * 72.0;
        // Petals point up at angle 0, while cosine and sine start at the right, hence the 90
        // degrees.
        double rad = (a - 90.0) * M_PI / 180.0;
        // A petal as long as the radius, centred halfway out, has its base at the blossom's
        // centre.
        QPointF c = centre + QPointF(std::cos(rad), std::sin(rad)) * radius * 0.5;
        paintPetal(p, c, radius * 1.0, a, 1.0, base, tip, 0.0, opacity);
    }
    p.save();
    p.setOpacity(opacity);
    p.setPen(Qt::NoPen);
    QRadialGradient heart(centre, radius * 0.35);
    heart.setColorAt(0, QColor::fromRgbF(0.78, 0.22, 0.38));
    heart.setColorAt(1, QColor::fromRgbF(0.95, 0.55, 0.65, 0.0));
    p.setBrush(heart);
    p.drawEllipse(centre, radius * 0.35, radius * 0.35);
    QPen stamen(QColor::fromRgbF(0.85, 0.42, 0.50, 0.9));
    stamen.setWidthF(std::max(0.6, radius * 0.035));
    p.setPen(stamen);
    for (int i = 0; i < 9; ++i) {
        double rad = (angleDeg + i * 40.0 + 13.0) * M_PI / 180.0;
        QPointF end = centre + QPointF(std::cos(rad), std::sin(rad)) * radius * 0.42;
        p.drawLine(centre, end);
        p.setBrush(QColor::fromRgbF(1.0, 0.88, 0.55));
        p.setPen(Qt::NoPen);
        p.drawEllipse(end, radius * 0.05, radius * 0.05);
        // The dot needed no outline; the next stamen needs the pen again.
        p.setPen(stamen);
    }
    p.restore();
}

} // namespace art
