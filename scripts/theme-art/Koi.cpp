// The koi atlas: seven fish seen from above, snout towards the top of their cell, and a shadow.
// In a cell (0...1, y down) the snout lies near y 0.05, the head point at y 0.386 and the tail
// tip near y 0.95, the body axis at x 0.5, the fins spread towards the sides.
#include "scripts/theme-art/Themes.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

#include "scripts/theme-art/Art.h"

namespace art {
namespace {

// All lengths are fractions of the cell, so one outline serves each resolution. The path builders
// rely on snout < widest < peduncle < tailEnd. The defaults are also the fish whose outline
// paintShadow draws, so changing them moves the common shadow as well as the species that don't
// override them.
struct Body {
    double snout = 0.05;      // y of the snout
    double widest = 0.30;     // y of the widest point
    double halfWidth = 0.125; // at the widest point
    double peduncle = 0.72;   // y where the tail fin begins
    double pedWidth = 0.035;
    double tailEnd = 0.95;
    double tailSpread = 0.17;
    // Only the sturgeon's straight fin ends exactly here. The curved fin ends at 0.85 of this
    // value, with a control point at 1.05 of it.
    double finReach = 0.30; // pectoral fin tip, distance from the axis
    double finLength = 0.14;
    bool longFins = false;
    bool sturgeon = false;
};

// Traces one closed outline: down the right flank from snout to tail stalk, across the stalk, and
// back up the left flank. The result serves both as the fill and as the clip for the patterns and
// shading in paintFish.
QPainterPath bodyPath(const Body& b) {
    QPainterPath p;
    const double cx = 0.5;
    p.moveTo(cx, b.snout);
    double len = b.peduncle - b.snout;
    auto side = [&](double sgn, bool down) {
        double w = b.halfWidth * sgn;
        if (down) {
            // The control points scale with len, the distance from snout to stalk, so the curve
            // keeps its character when a species moves those points. With the defaults len is 0.67
            // and the second control point lies at y 0.30 - 0.147 = 0.153.
            p.cubicTo(cx + w * 0.55, b.snout + 0.00, cx + w * 0.95, b.widest - len * 0.22, cx + w, b.widest);
            p.cubicTo(cx + w * 1.02, b.widest + len * 0.30, cx + b.pedWidth * sgn * 2.2,
                      b.peduncle - len * 0.18, cx + b.pedWidth * sgn, b.peduncle);
        }
    };
    side(1, true);
    p.lineTo(0.5 - b.pedWidth, b.peduncle);
    double w = -b.halfWidth;
    // The right flank's control points, mirrored and taken in reverse order. A change to one flank
    // must be repeated here, or the fish becomes lopsided.
    p.cubicTo(cx - b.pedWidth * 2.2, b.peduncle - len * 0.18, cx + w * 1.02, b.widest + len * 0.30, cx + w,
              b.widest);
    p.cubicTo(cx + w * 0.95, b.widest - len * 0.22, cx + w * 0.55, b.snout, cx, b.snout);
    p.closeSubpath();
    return p;
}

// The generator comes in by reference and is drawn from only for long fins, so an added draw here
// would change the seeds that paintFish takes afterwards for the patches.
QPainterPath tailPath(const Body& b, Rng& rng) {
    QPainterPath p;
    // The fin starts 0.02 above the stalk, so that the body, painted later, covers the joint and
    // no gap shows.
    const double cx = 0.5, top = b.peduncle - 0.02, end = b.tailEnd;
    double s = b.tailSpread;
    p.moveTo(cx - b.pedWidth, top);
    if (b.sturgeon) {
        // Uneven lobes: the upper one longer.
        p.cubicTo(cx - s * 0.6, top + 0.08, cx - s * 1.1, end - 0.02, cx - s * 0.9, end);
        p.quadTo(cx - s * 0.2, end - 0.10, cx + 0.01, end - 0.14);
        p.quadTo(cx + s * 0.3, end - 0.10, cx + s * 0.6, end - 0.07);
        p.cubicTo(cx + s * 0.6, top + 0.08, cx + b.pedWidth, top + 0.04, cx + b.pedWidth, top);
    } else if (b.longFins) {
        // The offset is added on the left and subtracted on the right, so one lobe's bulge moves
        // down while the other's moves up by the same amount. The tips stay at tailEnd.
        double wave = rng.range(-0.02, 0.02);
        p.cubicTo(cx - s * 0.7, top + 0.06, cx - s * 1.25, end - 0.10 + wave, cx - s * 0.8, end);
        p.quadTo(cx - s * 0.35, end - 0.05, cx - 0.02, end - 0.09);
        p.quadTo(cx + s * 0.35, end - 0.04, cx + s * 0.8, end);
        p.cubicTo(cx + s * 1.25, end - 0.10 - wave, cx + s * 0.7, top + 0.06, cx + b.pedWidth, top);
    } else {
        p.cubicTo(cx - s * 0.5, top + 0.06, cx - s * 1.05, end - 0.06, cx - s * 0.85, end);
        // With the defaults the tips end at y 0.95 and the fork reaches up to 0.86.
        p.quadTo(cx - s * 0.35, end - 0.03, cx, end - 0.09); // fork
        p.quadTo(cx + s * 0.35, end - 0.03, cx + s * 0.85, end);
        p.cubicTo(cx + s * 1.05, end - 0.06, cx + s * 0.5, top + 0.06, cx + b.pedWidth, top);
    }
    p.closeSubpath();
    return p;
}

// sgn is -1 for the left fin and 1 for the right; it mirrors each x offset about the axis, so both
// fins share one description.
QPainterPath pectoralPath(const Body& b, double sgn) {
    QPainterPath p;
    const double cx = 0.5;
    // The root lies at three quarters of the half width, inside the body, which hides it once
    // painted over the fins.
    double rootY = b.widest - 0.01, root = b.halfWidth * 0.75;
    double reach = b.finReach, len = b.finLength;
    p.moveTo(cx + sgn * root, rootY - 0.02);
    if (b.sturgeon) {
        p.lineTo(cx + sgn * reach, rootY + len * 0.9);
        p.lineTo(cx + sgn * (root + 0.02), rootY + len * 0.55);
    } else {
        // The outermost control point lies at 1.05 of the reach, and a Bézier curve stays within
        // the hull of its points. A reach of 0.40 therefore stays within 0.42 of the axis, inside
        // the half cell of 0.5.
        p.cubicTo(cx + sgn * (reach * 0.8), rootY - 0.02, cx + sgn * (reach * 1.05), rootY + len * 0.6,
                  cx + sgn * (reach * 0.85), rootY + len);
        p.cubicTo(cx + sgn * (reach * 0.55), rootY + len * 1.05, cx + sgn * (root + 0.01), rootY + len * 0.5,
                  cx + sgn * root, rootY + 0.03);
    }
    p.closeSubpath();
    return p;
}

QPainterPath pelvicPath(const Body& b, double sgn) {
    QPainterPath p;
    const double cx = 0.5;
    // Placed 45 % of the way from the widest point to the stalk, so the fins follow the body's
    // proportions: with the defaults, 0.30 + 0.42 * 0.45 = 0.489.
    double y = b.widest + (b.peduncle - b.widest) * 0.45;
    double root = b.halfWidth * 0.55;
    p.moveTo(cx + sgn * root, y);
    p.quadTo(cx + sgn * (root + 0.07), y + 0.02, cx + sgn * (root + 0.05), y + 0.08);
    p.quadTo(cx + sgn * (root + 0.01), y + 0.06, cx + sgn * (root - 0.01), y + 0.03);
    p.closeSubpath();
    return p;
}

struct Look {
    QColor base, finColor;
    QColor shadeEdge = QColor::fromRgbF(0.20, 0.14, 0.12);
    // Raises the white highlight along the back in roundShading from 0.12 to 0.30.
    bool metallic = false;
};

// alpha replaces whatever alpha the colour had; the rays keep the alpha of their own colour, so
// fully transparent rays leave only the plain fill.
void fillFin(QPainter& p, const QPainterPath& fin, QColor color, double alpha, QColor rays) {
    QColor c = color;
    c.setAlphaF(alpha);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(fin);
    // Fin rays.
    p.save();
    // Intersecting keeps the clip that the caller may have set. The rays run to the bottom of the
    // bounding box and would otherwise stick out of the fin.
    p.setClipPath(fin, Qt::IntersectClip);
    QRectF r = fin.boundingRect();
    QPen pen(rays);
    // Pen widths are in cell units too: 0.004 is about 1.5 pixels in a cell of 384.
    pen.setWidthF(0.004);
    p.setPen(pen);
    for (int i = 0; i < 14; ++i) {
        // Dividing by 13 lets the 14 rays reach both corners, t running from 0 to 1 inclusive.
        // They all start on the body axis at the top of the fin, so they fan outwards.
        double t = i / 13.0;
        p.drawLine(QPointF(0.5, r.top()), QPointF(r.left() + t * r.width(), r.bottom()));
    }
    p.restore();
}

// Draws overlapping rows of arcs over a fixed area and lets the clip cut them to the body. The x
// range 0.3 to 0.7 has to contain the widest fish, whose half width is 0.165.
void scaleNet(QPainter& p, const QPainterPath& body, QColor line, double size) {
    p.save();
    p.setClipPath(body, Qt::IntersectClip);
    QPen pen(line);
    pen.setWidthF(size * 0.16);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    int row = 0;
    for (double y = 0.08; y < 0.78; y += size * 0.7, ++row) {
        // Odd rows shift by half a scale, so each arc sits between two of the row above, like roof
        // tiles.
        double off = (row % 2) * size * 0.5;
        for (double x = 0.3 + off; x < 0.7; x += size) {
            // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
            // From 200 over 140 degrees gives the lower rim of the circle, so the scales open
            // towards the snout.
            p.drawArc(QRectF(x - size * 0.5, y - size * 0.5, size, size), 200 * 16, 140 * 16);
        }
    }
    p.restore();
}

// Organic colour patches: value noise above a threshold, kept mostly on the back and between y0
// and y1, with a soft edge.
void noisePatches(QPainter& p, const QPainterPath& body, const Noise& noise, QColor color, double threshold,
                  double freq, double y0, double y1) {
    // The mask gets one pixel per device pixel, which holds only while the device is a square
    // image of a single cell and the painter is scaled to the unit square. Painting straight into
    // the atlas would give a mask of the wrong size.
    const int size = p.device()->width(); // the painter covers one cell
    QImage mask(size, size, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    for (int py = 0; py < size; ++py) {
        double y = (py + 0.5) / size;
        // Rows beyond the soft ends would get a fade of 0, so the noise need not be computed for
        // them.
        if (y < y0 - 0.02 || y > y1 + 0.02)
            continue;
        double fadeY = smoothstep(float(y0 - 0.02), float(y0 + 0.02), float(y)) *
                       (1.0 - smoothstep(float(y1 - 0.02), float(y1 + 0.02), float(y)));
        auto* line = reinterpret_cast<QRgb*>(mask.scanLine(py));
        for (int px = 0; px < size; ++px) {
            double x = (px + 0.5) / size;
            // The lower frequency along y stretches the patches by a third in the direction of the
            // body.
            double n = noise.fbm(float(x * freq), float(y * freq * 0.75), 4);
            // The bonus is 0.10 on the axis and falls to nothing 0.16 to either side. With a
            // threshold of 0.50, noise of 0.40 is enough on the spine, while the outer flank needs
            // the full 0.50.
            n += 0.10 * (1.0 - std::min(1.0, std::fabs(x - 0.5) / 0.16));
            double a = smoothstep(float(threshold - 0.015), float(threshold + 0.015), float(n)) * fadeY;
            if (a <= 0)
                continue;
            QColor c = color;
            c.setAlphaF(a);
            // The mask format holds premultiplied pixels; storing the plain colour would make the
            // soft edges too bright.
            line[px] = qPremultiply(c.rgba());
        }
    }
    p.save();
    p.setClipPath(body, Qt::IntersectClip);
    p.drawImage(QRectF(0, 0, 1, 1), mask);
    p.restore();
}

// Lays translucent gradients over the finished pattern, so that base colour, patches and scales
// are all shaded alike.
void roundShading(QPainter& p, const QPainterPath& body, const Body& b, bool metallic) {
    p.save();
    p.setClipPath(body, Qt::IntersectClip);
    // The gradient is as wide as the widest point, not as the body at each y. The stalk, 0.035 to
    // each side by default, covers only the stops from about 0.37 to 0.63, so it gets the
    // highlight but not the dark rims.
    QLinearGradient across(0.5 - b.halfWidth * 1.05, 0, 0.5 + b.halfWidth * 1.05, 0);
    across.setColorAt(0.0, QColor::fromRgbF(0.05, 0.04, 0.08, 0.45));
    across.setColorAt(0.30, QColor::fromRgbF(0, 0, 0, 0.0));
    across.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, metallic ? 0.30 : 0.12));
    across.setColorAt(0.70, QColor::fromRgbF(0, 0, 0, 0.0));
    across.setColorAt(1.0, QColor::fromRgbF(0.05, 0.04, 0.08, 0.45));
    p.setPen(Qt::NoPen);
    p.setBrush(across);
    p.drawRect(QRectF(0, 0, 1, 1));
    // The tail end is a little deeper in the water.
    QLinearGradient along(0, b.widest, 0, b.peduncle + 0.02);
    along.setColorAt(0.0, QColor::fromRgbF(0, 0, 0, 0.0));
    along.setColorAt(1.0, QColor::fromRgbF(0.04, 0.06, 0.10, 0.28));
    p.setBrush(along);
    p.drawRect(QRectF(0, 0, 1, 1));
    p.restore();
}

void eyesAndBarbels(QPainter& p, const Body& b, bool barbels, bool pixelated) {
    double y = b.snout + 0.065;
    // The cap keeps the eyes from drifting apart on a broad fish: the default gives 0.0775, but a
    // half width of 0.165 would give 0.102 and is held at 0.085.
    double x = std::min(b.halfWidth * 0.62, 0.085);
    p.setPen(Qt::NoPen);
    for (double s : {-1.0, 1.0}) {
        p.setBrush(QColor::fromRgbF(0.06, 0.05, 0.06));
        if (pixelated) {
            // At a cell of 48 the side of 0.042 is about two pixels; the ellipses below would be
            // little more than half a pixel in radius and could vanish.
            p.drawRect(QRectF(0.5 + s * x - 0.021, y - 0.021, 0.042, 0.042));
            continue;
        }
        p.drawEllipse(QPointF(0.5 + s * x, y), 0.014, 0.012);
        p.setBrush(QColor::fromRgbF(1, 1, 1, 0.7));
        // The glint is shifted to the same side in both eyes, not mirrored, as if lit from one
        // direction.
        p.drawEllipse(QPointF(0.5 + s * x + 0.004, y - 0.004), 0.004, 0.004);
    }
    if (barbels) {
        QPen pen(QColor::fromRgbF(0.85, 0.70, 0.60, 0.8));
        pen.setWidthF(0.006);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        for (double s : {-1.0, 1.0}) {
            // The barbels end 0.005 beyond the snout, so they must be drawn without the body clip.
            p.drawLine(QPointF(0.5 + s * 0.02, b.snout + 0.02), QPointF(0.5 + s * 0.045, b.snout - 0.005));
        }
    }
}

// Sets the proportions and colours first, then paints from the bottom up: fins, body, pattern,
// scales, shading, ridge, eyes. The generator is a copy, so draws made here don't affect the
// caller. Only species 1 to 7 set a base colour.
void paintFish(QPainter& p, int species, Rng rng, bool pixelated) {
    Body b;
    Look look;
    look.finColor = QColor::fromRgbF(0.97, 0.95, 0.92);
    // In the pixel look the rays are still drawn but fully transparent.
    QColor rays = QColor::fromRgbF(1, 1, 1, pixelated ? 0.0 : 0.25);
    switch (species) {
    case 1: // Kohaku
        look.base = QColor::fromRgbF(0.97, 0.96, 0.93);
        break;
    case 2: // Yamabuki
        look.base = QColor::fromRgbF(0.99, 0.76, 0.22);
        look.finColor = QColor::fromRgbF(1.0, 0.82, 0.40);
        look.metallic = true;
        break;
    case 3: // Sanke
        look.base = QColor::fromRgbF(0.97, 0.96, 0.94);
        break;
    case 4: // Tancho
        look.base = QColor::fromRgbF(0.98, 0.97, 0.95);
        b.halfWidth = 0.118;
        break;
    case 5: // Ryukin goldfish
        look.base = QColor::fromRgbF(0.86, 0.90, 0.95);
        look.finColor = QColor::fromRgbF(0.95, 0.80, 0.72);
        b.snout = 0.12;
        b.widest = 0.32;
        b.halfWidth = 0.165;
        // The stalk ends early, so the tail takes up more than 0.4 of the cell's height, against
        // 0.23 with the defaults.
        b.peduncle = 0.54;
        b.pedWidth = 0.04;
        b.tailEnd = 0.96;
        b.tailSpread = 0.27;
        b.longFins = true;
        b.finReach = 0.27;
        b.finLength = 0.12;
        break;
    case 6: // Platinum butterfly koi
        look.base = QColor::fromRgbF(0.92, 0.93, 0.95);
        look.finColor = QColor::fromRgbF(0.95, 0.96, 0.98);
        look.metallic = true;
        b.halfWidth = 0.105;
        b.peduncle = 0.66;
        b.tailEnd = 0.97;
        b.tailSpread = 0.22;
        b.longFins = true;
        b.finReach = 0.40;
        b.finLength = 0.30;
        break;
    case 7: // Golden sturgeon
        look.base = QColor::fromRgbF(0.80, 0.66, 0.32);
        look.finColor = QColor::fromRgbF(0.70, 0.56, 0.28);
        rays = QColor::fromRgbF(0.3, 0.2, 0.1, pixelated ? 0.0 : 0.3);
        b.snout = 0.045;
        b.widest = 0.34;
        b.halfWidth = 0.085;
        b.peduncle = 0.76;
        b.pedWidth = 0.022;
        b.tailSpread = 0.12;
        b.finReach = 0.20;
        b.finLength = 0.10;
        b.sturgeon = true;
        break;
    }
    QPainterPath body = bodyPath(b);
    if (b.sturgeon) {
        // A long pointed rostrum.
        QPainterPath nose;
        nose.moveTo(0.5, 0.035);
        nose.quadTo(0.53, 0.09, 0.5 + b.halfWidth * 0.8, 0.17);
        nose.lineTo(0.5 - b.halfWidth * 0.8, 0.17);
        nose.quadTo(0.47, 0.09, 0.5, 0.035);
        // Merged before anything is painted, so that the fill and all later clips include the
        // nose. Its tip at 0.035 lies just above this body's own snout at 0.045.
        body = body.united(nose);
    }
    // Fins under the body.
    QPainterPath tail = tailPath(b, rng);
    // Long fins are more transparent than short ones. The opaque body drawn afterwards hides the
    // roots of all fins.
    fillFin(p, tail, look.finColor, b.longFins ? 0.55 : 0.68, rays);
    for (double s : {-1.0, 1.0}) {
        fillFin(p, pectoralPath(b, s), look.finColor, b.longFins ? 0.55 : 0.72, rays);
        fillFin(p, pelvicPath(b, s), look.finColor, 0.62, rays);
    }
    // Body.
    p.setPen(Qt::NoPen);
    p.setBrush(look.base);
    p.drawPath(body);
    switch (species) {
    case 1:
        // Each layer takes its seed from the next draw, so adding or reordering layers changes the
        // patterns for a given atlas seed. The patches begin 0.07 behind the snout, which leaves
        // the nose plain.
        noisePatches(p, body, Noise(rng.next()), QColor::fromRgbF(0.90, 0.24, 0.10), 0.50, 7.0,
                     b.snout + 0.07, 0.64);
        break;
    case 2: {
        p.save();
        p.setClipPath(body, Qt::IntersectClip);
        QLinearGradient g(0, b.snout, 0, b.peduncle);
        g.setColorAt(0, QColor::fromRgbF(1.0, 0.86, 0.45, 0.7));
        g.setColorAt(1, QColor::fromRgbF(0.85, 0.55, 0.10, 0.5));
        p.setBrush(g);
        p.drawRect(QRectF(0, 0, 1, 1));
        p.restore();
        if (!pixelated)
            scaleNet(p, body, QColor::fromRgbF(0.75, 0.48, 0.08, 0.45), 0.045);
        break;
    }
    case 3:
        noisePatches(p, body, Noise(rng.next()), QColor::fromRgbF(0.91, 0.26, 0.12), 0.67, 7.0,
                     b.snout + 0.08, 0.62);
        // Drawn after the red, so black lies on top where they meet. Twice the frequency makes
        // these spots about half as large.
        noisePatches(p, body, Noise(rng.next()), QColor::fromRgbF(0.07, 0.07, 0.09), 0.70, 14.0, 0.20, 0.68);
        break;
    case 4:
        p.setBrush(QColor::fromRgbF(0.88, 0.14, 0.10));
        // No clip is needed: the spot covers y 0.12 to 0.22 and 0.055 to each side, and the body
        // is already about 0.08 wide on either side at y 0.12.
        p.drawEllipse(QPointF(0.5, b.snout + 0.12), 0.055, 0.05);
        break;
    case 5:
        noisePatches(p, body, Noise(rng.next()), QColor::fromRgbF(0.98, 0.52, 0.12), 0.50, 6.0,
                     b.snout + 0.02, b.peduncle);
        noisePatches(p, body, Noise(rng.next()), QColor::fromRgbF(0.50, 0.58, 0.78), 0.62, 8.0,
                     b.snout + 0.04, b.peduncle);
        noisePatches(p, body, Noise(rng.next()), QColor::fromRgbF(0.08, 0.07, 0.10), 0.78, 24.0,
                     b.snout + 0.02, b.peduncle);
        break;
    case 6:
        if (!pixelated)
            scaleNet(p, body, QColor::fromRgbF(0.70, 0.74, 0.80, 0.35), 0.04);
        break;
    case 7: {
        p.save();
        p.setClipPath(body, Qt::IntersectClip);
        // Reversed compared with the usual shading: dark along the back and light on the flanks.
        QLinearGradient g(0.5 - b.halfWidth, 0, 0.5 + b.halfWidth, 0);
        g.setColorAt(0.0, QColor::fromRgbF(0.92, 0.80, 0.50, 0.6));
        g.setColorAt(0.5, QColor::fromRgbF(0.50, 0.38, 0.16, 0.7));
        g.setColorAt(1.0, QColor::fromRgbF(0.92, 0.80, 0.50, 0.6));
        p.setBrush(g);
        p.drawRect(QRectF(0, 0, 1, 1));
        p.restore();
        // Rows of bony scutes.
        p.setBrush(QColor::fromRgbF(0.98, 0.90, 0.62));
        // The side plates follow an approximate taper instead of the real outline: full width down
        // to the widest point, then linearly to 30 % at the stalk. At y 0.54 the half width is
        // about 0.057, which puts them 0.041 from the axis.
        for (double y = 0.18; y < b.peduncle; y += 0.045) {
            double w =
                b.halfWidth * (y < b.widest ? 1.0 : 1.0 - (y - b.widest) / (b.peduncle - b.widest) * 0.7);
            p.drawEllipse(QPointF(0.5, y), 0.010, 0.013);
            p.drawEllipse(QPointF(0.5 - w * 0.72, y + 0.02), 0.007, 0.009);
            p.drawEllipse(QPointF(0.5 + w * 0.72, y + 0.02), 0.007, 0.009);
        }
        break;
    }
    }
    if (species != 7)
        if (!pixelated)
            scaleNet(p, body, QColor::fromRgbF(0.3, 0.2, 0.2, 0.10), 0.038);
    // Has to follow the pattern and scales, which would otherwise cover the shading.
    roundShading(p, body, b, look.metallic);
    // Dorsal ridge.
    QPen ridge(QColor::fromRgbF(0.2, 0.15, 0.15, 0.18));
    ridge.setWidthF(0.012);
    ridge.setCapStyle(Qt::RoundCap);
    p.setPen(ridge);
    p.drawLine(QPointF(0.5, b.widest + 0.02), QPointF(0.5, b.peduncle - 0.06));
    // The barbels are left out for species 5 and 6 and in the pixel look.
    eyesAndBarbels(p, b, species != 5 && species != 6 && !pixelated, pixelated);
}

// Blurs only the alpha channel and returns a black image; the input's colours are lost. The radius
// must not be negative, since the sample count would then be 0. Each pass goes through rows into
// tmp, then through columns back into buf.
void blurAlpha(QImage& img, int radius) {
    // Separable box blur, three passes: close to a gaussian.
    QImage a = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = a.width(), h = a.height();
    std::vector<float> buf(size_t(w) * h), tmp(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            buf[size_t(y) * w + x] = qAlpha(a.pixel(x, y)) / 255.0f;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float s = 0;
                int n = 0;
                for (int k = -radius; k <= radius; ++k) {
                    int xx = x + k;
                    if (xx >= 0 && xx < w)
                        s += buf[size_t(y) * w + xx];
                    // Samples outside the image count as transparent, so the divisor stays 2 *
                    // radius + 1 and alpha fades towards the borders instead of piling up there.
                    ++n;
                }
                tmp[size_t(y) * w + x] = s / n;
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float s = 0;
                int n = 0;
                for (int k = -radius; k <= radius; ++k) {
                    int yy = y + k;
                    if (yy >= 0 && yy < h)
                        s += tmp[size_t(yy) * w + x];
                    ++n;
                }
                buf[size_t(y) * w + x] = s / n;
            }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int al = int(buf[size_t(y) * w + x] * 255.0f + 0.5f);
            // With black, straight and premultiplied values are identical, so this suits the
            // premultiplied image without conversion.
            a.setPixel(x, y, qRgba(0, 0, 0, al));
        }
    img = a;
}

// Paints a single shadow from the default Body, whatever the species. The inner block ends the
// painter before blurAlpha reads and replaces the image.
QImage paintShadow(int cell) {
    QImage img(cell, cell, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(cell, cell);
        // Shrink a little so the blur stays inside the cell.
        p.translate(0.5, 0.5);
        // The tail tip moves from 0.95 to 0.887, which leaves about 43 of 384 pixels. Three passes
        // of radius 6 spread by at most 18.
        p.scale(0.86, 0.86);
        p.translate(-0.5, -0.5);
        Body b;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0, 0, 0, 0.62));
        p.drawPath(bodyPath(b));
        p.setBrush(QColor::fromRgbF(0, 0, 0, 0.35));
        // tailPath needs a generator, but without long fins it draws nothing from it, so the
        // shadow doesn't depend on the atlas seed.
        Rng rng(7);
        p.drawPath(tailPath(b, rng));
        for (double s : {-1.0, 1.0})
            p.drawPath(pectoralPath(b, s));
    }
    // Gives a radius of 6 for a cell of 384; for 48 the division yields 0, so the minimum of 1
    // keeps some blur.
    blurAlpha(img, std::max(1, cell / 64));
    return img;
}

// Reduces colours and alpha to a few steps for the pixel look.
void posterize(QImage& img) {
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            QColor c = QColor::fromRgba(line[x]);
            double a = c.alphaF();
            if (a < 0.25) {
                line[x] = 0;
                continue;
            }
            // Eight levels per channel: 0.60 becomes round(4.2) / 7, about 0.57.
            auto q = [](double v) { return std::round(v * 7.0) / 7.0; };
            double qa = a < 0.55 ? 0.45 : (a < 0.85 ? 0.7 : 1.0);
            line[x] = QColor::fromRgbF(q(c.redF()), q(c.greenF()), q(c.blueF()), qa).rgba();
        }
    }
}

} // namespace

QImage paintKoiAtlas(uint64_t seed, bool pixelated) {
    // The small cells are enlarged at the end, and 48 * 8 matches the full cell of 384.
    const int cell = pixelated ? 48 : 384;
    QImage atlas(cell * 4, cell * 2, QImage::Format_ARGB32);
    atlas.fill(Qt::transparent);
    Rng rng(seed ^ 0xC01ull);
    for (int species = 1; species <= 7; ++species) {
        QImage fish(cell, cell, QImage::Format_ARGB32_Premultiplied);
        fish.fill(Qt::transparent);
        {
            // The painter's scope ends before the image is converted, so all drawing has finished
            // by then.
            QPainter p(&fish);
            p.setRenderHint(QPainter::Antialiasing, !pixelated);
            p.scale(cell, cell);
            paintFish(p, species, rng.fork(uint64_t(species)), pixelated);
        }
        // The atlas and posterize both work with straight alpha.
        QImage straight = fish.convertToFormat(QImage::Format_ARGB32);
        if (pixelated)
            posterize(straight);
        // Cells fill row by row, four to a row: species 6 has index 5 and lands in column 1 of row
        // 1.
        int index = species - 1;
        QPainter p(&atlas);
        // Copies the pixels with their alpha instead of blending them with the atlas.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage((index % 4) * cell, (index / 4) * cell, straight);
    }
    QImage shadow = paintShadow(cell).convertToFormat(QImage::Format_ARGB32);
    if (pixelated)
        posterize(shadow);
    {
        QPainter p(&atlas);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // The eighth cell, the one the seven fish leave free.
        p.drawImage(3 * cell, cell, shadow);
    }
    return pixelated ? enlarge(atlas, 8) : atlas;
}

} // namespace art
