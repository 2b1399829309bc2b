// The cabin: a pixel-art room at 480 x 270 design pixels, lit by its fireplace, with rain on
// the window. Shapes are drawn as materials (a colour ramp and a level on it); one lighting
// pass then picks every pixel's colour from its ramp with ordered dithering, which keeps the
// palette small and the picture of one piece.
#include "scripts/theme-art/Themes.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

#include "scripts/theme-art/Art.h"

namespace art {
namespace {

// The size in design pixels. The coordinates of the furniture and lights below are written for it,
// and the final enlargement by 8 makes it 3840 x 2160.
constexpr int W = 480, H = 270;

// The values are stored in the red channel of the material image and index kRamps, so the order
// here and there must match, with RampCount last.
enum Ramp : int { Wood, Stone, Red, Green, Night, Fire, Cream, Blue, Ochre, Metal, RampCount };

// Each ramp runs from dark to light. Lengths differ (Blue has 5 colours, Night 8), which works
// because a material stores its level as a fraction of the ramp and not as an index.
const std::vector<QRgb> kRamps[RampCount] = {
    {0x1e0f0b, 0x2f1911, 0x43231a, 0x5e3524, 0x7d4a2f, 0x9c6440, 0xbd8654},
    {0x18120f, 0x271e1a, 0x3a2e28, 0x504038, 0x6a574a, 0x86705e, 0xa48a72},
    {0x2a0e12, 0x3f1518, 0x5c1f1f, 0x80302a, 0xa3463a, 0xc86a4e, 0xe09068},
    {0x121c16, 0x1c2a1e, 0x2e4430, 0x466a42, 0x6a8f58, 0x94b070},
    {0x060a16, 0x0b1224, 0x111c34, 0x1c2c4c, 0x2c4268, 0x48648c, 0x7090b8, 0xa8c4e0},
    {0x4a1008, 0x7a1e0c, 0xb83a18, 0xe8701e, 0xffa83a, 0xffd86a, 0xfff4c0},
    {0x2e2014, 0x4a3420, 0x6e5032, 0x9a7448, 0xc49c66, 0xe2c08a, 0xf6e2b4},
    {0x10162a, 0x1a2440, 0x283a60, 0x3c5684, 0x5a78a6},
    {0x3a1a08, 0x5e2c0c, 0x8a4412, 0xb8641c, 0xdc8a30, 0xf4b050},
    {0x141416, 0x24242a, 0x3a3a42, 0x5a5a64, 0x84848e},
};

// The lighting pass changes Lit pixels only. Glow and Outside keep their own level, so neither
// firelight nor shadows reach flames, bulbs or the view through the window.
enum Flag : int { Lit = 0, Glow = 1, Outside = 2 };

// Packs a material into a colour: ramp in red, level in green, flag in blue. Levels are clamped,
// so callers may add noise or subtract shading without checking the range; 0.4 is stored as 102.
QColor mat(Ramp ramp, double level, Flag flag = Lit) {
    return QColor(int(ramp), std::clamp(int(level * 255.0 + 0.5), 0, 255), int(flag));
}

// Bayer 4 x 4 thresholds in [0, 1).
float bayer(int x, int y) {
    // The half step centres the thresholds, which run from 0.03125 to 0.96875, so their mean is
    // 0.5 and the dither shifts no tone overall. The masks repeat the matrix every four pixels.
    static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (m[y & 3][x & 3] + 0.5f) / 16.0f;
}

// Holds the picture as materials while the drawing methods overpaint one another, then turns it
// into colours in render(). Because the channels are codes and not colours, nothing may blend:
// antialiasing or a translucent brush would mix two ramp numbers into a third, unrelated one. The
// drawing methods share one random stream, so adding or removing a draw changes everything random
// that comes after it.
class Room {
public:
    explicit Room(uint64_t seed)
        : rng_(seed), noise_(rng_.next()), img_(W, H, QImage::Format_RGB32),
          shadow_(W, H, QImage::Format_Grayscale8) {
        // Any pixel that no method paints still holds a valid material.
        img_.fill(mat(Wood, 0.4));
        shadow_.fill(0);
    }

    // Meant for one call per Room: the random stream moves on, so a second call would paint
    // different stones, books and rain.
    QImage render();

private:
    // Clips to the picture, so shapes may run over its edges without checks of their own.
    void set(int x, int y, QColor c) {
        if (x >= 0 && y >= 0 && x < W && y < H)
            img_.setPixel(x, y, c.rgb());
    }
    // The painter lives only for this call, which leaves the image free for the direct pixel
    // writes in set().
    void rect(int x, int y, int w, int h, QColor c) {
        QPainter p(&img_);
        p.fillRect(x, y, w, h, c);
    }
    // Tests pixel centres against the ellipse, giving hard edges and whole materials. Both radii
    // must be above zero, since they are divisors.
    void ellipse(double cx, double cy, double rx, double ry, QColor c) {
        for (int y = int(cy - ry - 1); y <= int(cy + ry + 1); ++y)
            for (int x = int(cx - rx - 1); x <= int(cx + rx + 1); ++x) {
                double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
                if (dx * dx + dy * dy <= 1.0)
                    set(x, y, c);
            }
    }
    // With no pen and no antialiasing, a pixel gets either the exact material code or nothing.
    void poly(const QPolygon& pg, QColor c) {
        QPainter p(&img_);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPolygon(pg);
    }
    // Writes to the separate shadow map, which render() reads by position. It therefore darkens
    // whatever Lit material ends up on that pixel, even if painted later. Overlapping shadows do
    // not add up: the later strength replaces the earlier one.
    void shade(const QPolygon& pg, int strength) {
        QPainter p(&shadow_);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(strength, strength, strength));
        p.drawPolygon(pg);
    }
    void shadeEllipse(double cx, double cy, double rx, double ry, int strength) {
        QPainter p(&shadow_);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(strength, strength, strength));
        p.drawEllipse(QPointF(cx, cy), rx, ry);
    }

    void walls();
    void window();
    void curtains();
    void bookshelf();
    void wallShelf();
    void fireplace();
    void fire();
    void floor();
    void hearth();
    void rug();
    void armchair();
    void sideTable();
    void cat();
    void firewood();
    void plant();

    // Must be declared before noise_, whose seed is the first draw from this generator; members
    // are initialised in the order of declaration.
    Rng rng_;
    Noise noise_;
    QImage img_;    // materials: red = ramp, green = level, blue = flag
    QImage shadow_; // 0 = unshadowed ... 255 = deep shadow
};

// Paints the back wall down to row 190, where the floor boards begin. Everything else in the room
// is painted over it.
void Room::walls() {
    // Horizontal logs with chinking between them.
    for (int top = 6; top < 190; top += 15) {
        // The last log starts at 186 and is cut to four rows by the limit.
        for (int y = top; y < std::min(190, top + 15); ++y) {
            int r = y - top;
            for (int x = 0; x < W; ++x) {
                // Noise moves slowly along x and quickly along y, which stretches it into grain
                // along the log. Adding top shifts the pattern from log to log.
                double grain = noise_.fbm(x * 0.045, y * 0.9 + top, 3) - 0.5;
                double level;
                if (r == 0)
                    level = 0.30; // chinking
                else if (r == 1)
                    level = 0.72; // rounded top catches the light
                else if (r < 11)
                    level = 0.56 - r * 0.012 + grain * 0.25;
                else if (r < 14)
                    level = 0.34;
                else
                    level = 0.30;
                set(x, y, r == 0 || r == 14 ? mat(Cream, 0.32) : mat(Wood, level));
            }
        }
    }
    // Ceiling beam and corner posts.
    rect(0, 0, W, 7, mat(Wood, 0.18));
    rect(0, 7, W, 1, mat(Wood, 0.40));
    rect(0, 0, 5, 190, mat(Wood, 0.30));
    rect(W - 5, 0, 5, 190, mat(Wood, 0.30));
    // A string of warm lights sagging under the beam.
    const Ramp bulbRamps[] = {Fire, Ochre, Fire, Cream};
    int bulb = 0;
    for (int x = 8; x < W - 8; ++x) {
        // t restarts every 116 pixels, so the wire hangs in equal swags: row 11 at the ends and 18
        // in the middle.
        double t = std::fmod((x - 8) / 116.0, 1.0);
        int y = 11 + int(std::round(7.0 * std::sin(M_PI * t)));
        set(x, y, mat(Metal, 0.2));
        // One bulb every 15 pixels, the first at x = 15, with the ramps taken in turn.
        if ((x - 8) % 15 == 7) {
            Ramp r = bulbRamps[bulb++ % 4];
            set(x, y + 1, mat(r, 0.85, Glow));
            set(x, y + 2, mat(r, 1.0, Glow));
            set(x - 1, y + 2, mat(r, 0.6, Glow));
            set(x + 1, y + 2, mat(r, 0.6, Glow));
            set(x, y + 3, mat(r, 0.7, Glow));
        }
    }
}

// Works from far to near: sky, hills, pines, rain, drops on the glass, then the frame. The frame
// has to come last because it hides what spills over the edge of the pane.
void Room::window() {
    const int x0 = 78, y0 = 38, w = 112, h = 108;
    // The night outside, with hills and pines.
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            double t = double(y - y0) / h;
            // A bright patch in the sky at (162, 60), falling to about a third of its strength 26
            // pixels to the side and sooner above and below.
            double glow = std::exp(-std::hypot(x - (x0 + 84), (y - (y0 + 22)) * 1.2) / 26.0);
            set(x, y, mat(Night, 0.12 + 0.34 * t + 0.40 * glow, Outside));
        }
    for (int x = x0; x < x0 + w; ++x) {
        // The noise lies between 0 and 1, so the ridge wanders at most 4 pixels around row 116.
        int hill = y0 + 78 + int(8 * noise_.fbm1(x * 0.03, 3) - 4);
        for (int y = hill; y < y0 + h; ++y)
            set(x, y, mat(Night, 0.22, Outside));
    }
    for (int i = 0; i < 14; ++i) {
        int px = x0 + 2 + rng_.below(w - 4);
        int ph = 14 + rng_.below(18);
        int base = y0 + h - rng_.below(8);
        for (int k = 0; k < ph; ++k) {
            // Half the width at row k from the tip grows from 0 to 4, with every fourth row one
            // pixel wider for a ragged outline. A pine at the edge can pass the pane by a few
            // pixels, fewer than the 6 of the frame.
            int half = std::max(0, (k * 5) / ph + ((k % 4) == 0 ? 1 : 0));
            for (int dx = -half; dx <= half; ++dx)
                set(px + dx, base - ph + k, mat(Night, 0.06, Outside));
        }
    }
    // Rain streaks outside and drops on the glass.
    for (int i = 0; i < 150; ++i) {
        int x = x0 + rng_.below(w), y = y0 + rng_.below(h);
        int len = 3 + rng_.below(4);
        for (int k = 0; k < len; ++k) {
            // The streak leans one pixel to the left every three rows.
            int xx = x - k / 3, yy = y + k;
            // Streaks are kept inside the pane here, since one near the bottom could run past it.
            if (xx >= x0 && xx < x0 + w && yy < y0 + h)
                set(xx, yy, mat(Night, 0.55 + 0.05 * k, Outside));
        }
    }
    for (int i = 0; i < 70; ++i) {
        int x = x0 + 1 + rng_.below(w - 2), y = y0 + 1 + rng_.below(h - 3);
        set(x, y, mat(Night, 0.95, Outside));
        set(x, y + 1, mat(Night, 0.02, Outside));
        // The trail runs upwards from the drop. For a drop in the top row it leaves the pane by
        // three pixels, which the frame then covers.
        if (rng_.unit() < 0.35) { // a running drop leaves a trail
            for (int k = 1; k < 5; ++k)
                set(x, y - k, mat(Night, 0.62, Outside));
        }
    }
    // Frame, mullions, sill.
    QColor frame = mat(Wood, 0.62), frameDark = mat(Wood, 0.25);
    rect(x0 - 6, y0 - 6, w + 12, 6, frame);
    rect(x0 - 6, y0 + h, w + 12, 5, frame);
    rect(x0 - 6, y0, 6, h, frame);
    rect(x0 + w, y0, 6, h, frame);
    rect(x0 - 6, y0 - 6, w + 12, 1, frameDark);
    rect(x0 + w / 2 - 2, y0, 4, h, frame);
    rect(x0, y0 + h / 2 - 2, w, 4, frame);
    // Dark lines along the right and lower edges of the bars give them thickness.
    rect(x0 + w / 2 + 2, y0, 1, h, frameDark);
    rect(x0, y0 + h / 2 + 2, w, 1, frameDark);
    rect(x0 - 12, y0 + h + 5, w + 24, 4, mat(Wood, 0.78));
    rect(x0 - 12, y0 + h + 9, w + 24, 3, mat(Wood, 0.30));
    shade(QPolygon({QPoint(x0 - 10, y0 + h + 12), QPoint(x0 + w + 10, y0 + h + 12),
                    QPoint(x0 + w + 6, y0 + h + 18), QPoint(x0 - 6, y0 + h + 18)}),
          110);
    // A candle on the sill.
    rect(x0 + 14, y0 + h - 2, 4, 7, mat(Cream, 0.85));
    set(x0 + 15, y0 + h - 3, mat(Fire, 0.95, Glow));
    set(x0 + 16, y0 + h - 4, mat(Fire, 0.7, Glow));
    set(x0 + 15, y0 + h - 4, mat(Fire, 0.5, Glow));
}

void Room::curtains() {
    auto curtain = [&](int x0, int w, bool left) {
        for (int y = 30; y < 170; ++y) {
            // Tied back in the middle: narrower at the tie.
            double tie = std::exp(-std::pow((y - 118) / 18.0, 2.0));
            // At the tie, row 118, a 26 pixel curtain shrinks to 14; 40 rows away it has nearly
            // its full width again.
            int width = int(w * (1.0 - 0.45 * tie));
            for (int k = 0; k < width; ++k) {
                // Columns are counted from the outer edge, so that edge hangs straight and the
                // inner one draws back from the window.
                int x = left ? x0 + k : x0 + w - 1 - k;
                double fold = std::sin((k + (left ? 0 : 3)) * 0.75) * 0.5 + 0.5;
                double level = 0.30 + 0.42 * fold;
                if ((y % 12) < 2 || (k % 9) == 4)
                    level -= 0.12; // plaid
                set(x, y, mat(Red, level));
            }
        }
        rect(left ? x0 : x0 + 4, 115, w - 4, 4, mat(Ochre, 0.7));
    };
    curtain(56, 26, true);
    curtain(192, 26, false);
    rect(50, 27, 176, 3, mat(Metal, 0.35));
    rect(48, 26, 4, 5, mat(Metal, 0.6));
    rect(224, 26, 4, 5, mat(Metal, 0.6));
}

// Paints the case first, then fills four shelves from left to right with books of random size
// until the space runs out.
void Room::bookshelf() {
    const int x0 = 8, x1 = 48;
    rect(x0, 30, x1 - x0, 158, mat(Wood, 0.20));
    rect(x0, 30, 4, 158, mat(Wood, 0.58));
    rect(x1 - 4, 30, 4, 158, mat(Wood, 0.48));
    rect(x0, 28, x1 - x0, 4, mat(Wood, 0.70));
    const Ramp bookRamps[] = {Red, Green, Blue, Ochre, Cream, Red, Blue};
    for (int shelf = 0; shelf < 4; ++shelf) {
        // The row on which the books stand, 32 pixels apart. The tallest book is 25 pixels, so it
        // fits below the board above it.
        int base = 62 + shelf * 32;
        rect(x0, base, x1 - x0, 3, mat(Wood, 0.66));
        int x = x0 + 4;
        while (x < x1 - 6) {
            int bw = 3 + rng_.below(3);
            int bh = 17 + rng_.below(9);
            Ramp r = bookRamps[rng_.below(7)];
            // The random draw stands first so that it is made for every item. With the width test
            // first, it would be skipped near the right end and the stream would shift. A jar
            // needs more room than a book, hence the stricter limit.
            if (rng_.unit() < 0.12 && x < x1 - 12) { // a jar instead of a book
                rect(x, base - 10, 6, 10, mat(Cream, 0.55));
                rect(x + 1, base - 12, 4, 2, mat(Metal, 0.5));
                x += 8;
                continue;
            }
            rect(x, base - bh, bw, bh, mat(r, 0.52));
            rect(x, base - bh, 1, bh, mat(r, 0.72));
            rect(x, base - bh + 3, bw, 1, mat(Ochre, 0.8));
            rect(x, base - 5, bw, 1, mat(Ochre, 0.8));
            x += bw + (rng_.unit() < 0.2 ? 1 : 0);
        }
    }
    // A trailing plant on top.
    ellipse(28, 24, 9, 5, mat(Green, 0.55));
    rect(23, 24, 10, 5, mat(Ochre, 0.45));
    // The shoot hangs down the right-hand post, from row 26 to 51.
    for (int k = 0; k < 26; ++k)
        set(x1 - 2 + (k % 3 == 0 ? 1 : 0), 26 + k, mat(Green, 0.45 + 0.2 * (k % 2)));
}

void Room::wallShelf() {
    // A framed picture of mountains.
    rect(236, 26, 44, 34, mat(Wood, 0.62));
    rect(239, 29, 38, 28, mat(Blue, 0.55));
    poly(QPolygon({QPoint(239, 57), QPoint(252, 38), QPoint(262, 50), QPoint(268, 42), QPoint(277, 57)}),
         mat(Blue, 0.25));
    // Shares the summit point (252, 38) with the mountain polygon, so the two must move together.
    poly(QPolygon({QPoint(249, 42), QPoint(252, 38), QPoint(255, 42)}), mat(Cream, 0.9));
    // The shelf with jars and a lantern.
    rect(226, 86, 64, 4, mat(Wood, 0.68));
    rect(226, 90, 64, 1, mat(Wood, 0.28));
    rect(232, 90, 3, 8, mat(Metal, 0.4));
    rect(281, 90, 3, 8, mat(Metal, 0.4));
    shade(QPolygon({QPoint(226, 91), QPoint(290, 91), QPoint(284, 97), QPoint(222, 97)}), 100);
    rect(230, 74, 8, 12, mat(Cream, 0.6));
    rect(231, 72, 6, 2, mat(Red, 0.5));
    rect(241, 77, 7, 9, mat(Green, 0.55));
    rect(242, 75, 5, 2, mat(Metal, 0.5));
    // Lantern, lit.
    rect(258, 72, 10, 14, mat(Metal, 0.35));
    // render() places a pool of light at (263, 78), the middle of this pane. Moving the lantern
    // means moving that too.
    rect(260, 74, 6, 10, mat(Fire, 0.75, Glow));
    rect(262, 77, 2, 4, mat(Fire, 0.98, Glow));
    rect(260, 69, 6, 3, mat(Metal, 0.5));
    // A mug and a small pot plant.
    rect(274, 79, 6, 7, mat(Cream, 0.8));
    set(280, 81, mat(Cream, 0.7));
    set(281, 82, mat(Cream, 0.7));
    rect(283, 78, 6, 8, mat(Ochre, 0.5));
    ellipse(286, 74, 5, 4, mat(Green, 0.6));
}

// Paints the chimney, the body, the mantel with its ornaments and the dark opening. The flames are
// left to fire(), which relies on the position of the opening set here.
void Room::fireplace() {
    const int left = 300, right = 444, mantel = 64;
    // Stones: staggered rows of irregular blocks.
    auto stones = [&](int x0, int x1, int y0, int y1) {
        int y = y0;
        while (y < y1) {
            int rowH = 7 + rng_.below(4);
            // Each row starts up to 7 pixels left of the area, which staggers the joints; the
            // limits in the inner loops cut off the excess.
            int x = x0 - rng_.below(8);
            while (x < x1) {
                int sw = 9 + rng_.below(10);
                double lvl = 0.32 + rng_.unit() * 0.24;
                for (int yy = y; yy < std::min(y1, y + rowH); ++yy)
                    for (int xx = std::max(x0, x); xx < std::min(x1, x + sw); ++xx) {
                        bool mortar = yy == y || xx == x;
                        bool hi = yy == y + 1 || xx == x + 1;
                        bool lo = yy == y + rowH - 1 || xx == x + sw - 1;
                        // Mortar wins over the light edge, and that over the dark one. A stone of
                        // level 0.40 gets 0.14 along its top and left, then 0.54 inside them, and
                        // 0.26 along the bottom and right.
                        double l = mortar ? 0.14 : (hi ? lvl + 0.14 : (lo ? lvl - 0.14 : lvl));
                        l += (noise_.value(xx * 0.5f, yy * 0.5f) - 0.5) * 0.10;
                        set(xx, yy, mat(Stone, l));
                    }
                x += sw;
            }
            y += rowH;
        }
    };
    // The chimney above the mantel is 22 pixels narrower on either side than the body below it.
    stones(left + 22, right - 22, 8, mantel);
    stones(left, right, mantel + 8, 190);
    // Mantel beam with candles, a clock and a photo.
    rect(left - 10, mantel, right - left + 20, 9, mat(Wood, 0.55));
    rect(left - 10, mantel, right - left + 20, 2, mat(Wood, 0.80));
    rect(left - 10, mantel + 8, right - left + 20, 1, mat(Wood, 0.20));
    shade(QPolygon({QPoint(left - 8, mantel + 9), QPoint(right + 8, mantel + 9),
                    QPoint(right + 2, mantel + 16), QPoint(left - 2, mantel + 16)}),
          90);
    rect(left + 8, mantel - 12, 4, 12, mat(Cream, 0.85));
    rect(left + 16, mantel - 9, 4, 9, mat(Cream, 0.85));
    set(left + 9, mantel - 13, mat(Fire, 0.95, Glow));
    set(left + 9, mantel - 14, mat(Fire, 0.6, Glow));
    set(left + 17, mantel - 10, mat(Fire, 0.95, Glow));
    set(left + 17, mantel - 11, mat(Fire, 0.6, Glow));
    ellipse(372, mantel - 9, 9, 9, mat(Ochre, 0.55));
    ellipse(372, mantel - 9, 7, 7, mat(Cream, 0.85));
    set(372, mantel - 13, mat(Wood, 0.1));
    set(372, mantel - 12, mat(Wood, 0.1));
    set(373, mantel - 9, mat(Wood, 0.1));
    set(374, mantel - 9, mat(Wood, 0.1));
    rect(360, mantel - 1, 24, 1, mat(Ochre, 0.4));
    rect(400, mantel - 14, 14, 14, mat(Wood, 0.35));
    rect(402, mantel - 12, 10, 10, mat(Green, 0.45));
    rect(420, mantel - 8, 8, 8, mat(Red, 0.5));
    ellipse(424, mantel - 11, 6, 4, mat(Green, 0.6));
    // Firebox with an arch.
    const int fx0 = 328, fx1 = 416, fy0 = 108;
    for (int y = fy0; y < 186; ++y)
        for (int x = fx0; x < fx1; ++x) {
            // Runs from -1 to 1 across the opening, so the arch is half an ellipse: its top is at
            // row 108 in the middle and near 122 at the sides.
            double ax = (x + 0.5 - (fx0 + fx1) / 2.0) / ((fx1 - fx0) / 2.0);
            double archTop = fy0 + 14 * (1 - std::sqrt(std::max(0.0, 1 - ax * ax)));
            if (y < archTop)
                continue;
            // The back of the firebox gets slightly lighter over the first 60 rows below the arch.
            double depth = std::min(1.0, (y - archTop) / 60.0);
            set(x, y, mat(Stone, 0.10 + 0.12 * depth));
        }
    // A ring of wedge stones over the opening, with mortar between them.
    for (int x = fx0 - 6; x < fx1 + 6; ++x) {
        // The ring reaches 6 pixels beyond the opening on both sides. Clamping holds the arch at
        // its springing height there, and those columns come out as mortar.
        double ax = std::clamp((x + 0.5 - (fx0 + fx1) / 2.0) / ((fx1 - fx0) / 2.0), -1.0, 1.0);
        double archTop = fy0 + 14 * (1 - std::sqrt(std::max(0.0, 1 - ax * ax)));
        // Divides the width into 13 wedges; the whole part is the wedge and the fraction the place
        // within it. Odd and even wedges differ in level so that neighbours stand apart.
        double pos = (ax + 1.0) / 2.0 * 13.0;
        int segment = int(pos);
        bool joint = pos - segment < 0.08;
        for (int y = int(archTop) - 7; y < int(archTop); ++y) {
            bool inner = y == int(archTop) - 1, outer = y == int(archTop) - 7;
            double level = joint || outer ? 0.14 : (segment % 2 ? 0.60 : 0.50) + (inner ? -0.12 : 0.0);
            set(x, y, mat(Stone, level));
        }
    }
}

// Overlaps the lowest rows of the fireplace, the skirting and the first floor board, so it has to
// be painted after floor().
void Room::hearth() {
    // The stone slab in front of the fire, over the floor boards.
    const int left = 306, width = 132;
    rect(left, 184, width, 9, mat(Stone, 0.50));
    rect(left, 184, width, 1, mat(Stone, 0.72));
    rect(left - 2, 192, width + 4, 2, mat(Stone, 0.22));
    for (int x = left + 22; x < left + width; x += 24)
        rect(x, 185, 1, 7, mat(Stone, 0.2));
}

// Every flame pixel takes the hottest value of nine tongues and a round heart, is roughened with
// noise and then becomes a level on the Fire ramp. Logs come after the flames and stand dark in
// front of them.
void Room::fire() {
    const double cx = 372, base = 180;
    // Glowing bed of embers.
    for (int x = 336; x < 410; ++x)
        for (int y = 182; y < 186; ++y) {
            double n = noise_.value(x * 0.6f, y * 0.6f);
            set(x, y, mat(Fire, 0.15 + 0.45 * n, Glow));
        }
    // Flames: tongues that lean and flicker, hottest at the core, over a glowing heart.
    struct Tongue {
        double x, height, width, phase;
    };
    std::vector<Tongue> tongues;
    for (int i = 0; i < 9; ++i) {
        double t = (i + 0.5) / 9.0;
        // 1 in the middle of the row and about 0.24 at the ends, so the centre tongue is 52 to 69
        // pixels high and the outer ones 26 to 30.
        double middle = 1.0 - std::fabs(t - 0.5) * 1.7;
        // The values in braces are evaluated from left to right, which fixes the order of the
        // three draws and keeps the result repeatable.
        tongues.push_back({cx - 30 + 60 * t + rng_.range(-3, 3), 18 + 46 * middle * rng_.range(0.75, 1.1),
                           5 + 6 * middle, rng_.range(0, 6.28)});
    }
    for (int y = 108; y < 184; ++y)
        for (int x = 334; x < 412; ++x) {
            double heat = 0;
            for (const Tongue& t : tongues) {
                // 0 at the foot of the tongue in row 182 and 1 at its tip.
                double rise = (base + 2 - y) / t.height;
                if (rise < 0 || rise > 1)
                    continue;
                // Multiplied by rise, so the foot stays in place and the lean grows towards the
                // tip.
                double sway = std::sin(rise * 3.2 + t.phase) * t.width * 0.5 * rise;
                double half =
                    t.width * std::pow(1.0 - rise, 0.7) * (1.0 + 0.25 * std::sin(rise * 9 + t.phase));
                double dx = std::fabs(x + 0.5 - (t.x + sway));
                // Also protects the division below: at the tip half is 0, and this test leaves
                // before dx is divided by it.
                if (dx >= half)
                    continue;
                // The maximum, not the sum, so overlapping tongues do not burn out to one flat
                // patch. The axis at the foot reaches 1.25 and cools towards the tip and the
                // sides.
                heat = std::max(heat, (1.0 - dx / half) * (1.0 - 0.55 * rise) + 0.25 * (1.0 - rise));
            }
            double heart = std::exp(-std::pow((x + 0.5 - cx) / 22.0, 2.0) - std::pow((y - 176.0) / 7.0, 2.0));
            heat = std::max(heat, heart * 1.05);
            // Shifts the heat by up to 0.175 either way. Together with the cut-off below, this
            // frays the outline and leaves the dark firebox visible between the tongues.
            heat += (noise_.fbm(x * 0.12f, y * 0.06f, 3) - 0.5) * 0.35;
            if (heat < 0.16)
                continue;
            set(x, y, mat(Fire, std::min(1.0, heat * 0.95), Glow));
        }
    // Logs.
    poly(QPolygon({QPoint(342, 178), QPoint(398, 170), QPoint(400, 176), QPoint(344, 184)}), mat(Wood, 0.0));
    poly(QPolygon({QPoint(350, 170), QPoint(404, 181), QPoint(401, 186), QPoint(347, 176)}), mat(Wood, 0.06));
    ellipse(343, 181, 3, 3, mat(Cream, 0.25));
    ellipse(403, 183, 3, 3, mat(Cream, 0.25));
    // Their upper edges glow.
    for (int x = 344; x < 400; ++x) {
        // Follows the upper edge of the first log, which rises 8 pixels over 56: x = 356 gives row
        // 176.
        int y = 178 - (x - 342) * 8 / 56;
        set(x, y, mat(Fire, 0.55, Glow));
    }
}

// Lays boards from the wall towards the viewer, most of them taller than the one before, which
// gives the floor depth.
void Room::floor() {
    int y = 190;
    const int heights[] = {7, 8, 9, 10, 11, 12, 11, 12};
    int row = 0;
    while (y < H) {
        // The eight heights add up to 80, exactly the rows from 190 to 270. A change to one of
        // them moves the last board's edge.
        int ph = heights[std::min(row, 7)];
        int jointA = rng_.below(160), gap = 140 + rng_.below(90);
        for (int yy = y; yy < std::min(H, y + ph); ++yy) {
            int r = yy - y;
            for (int x = 0; x < W; ++x) {
                // The offset by row gives each board a different stretch of grain.
                double grain = noise_.fbm(x * 0.03f + row * 9.0f, yy * 0.7f, 3) - 0.5;
                double level = r == 0 ? 0.62 : (r == ph - 1 ? 0.16 : 0.46 + grain * 0.3 - r * 0.01);
                // Wrapped to 0 up to gap - 1 left of the first joint as well: with jointA 150 and
                // gap 140, the joints are at 10, 150, 290 and 430.
                bool joint = ((x - jointA) % gap + gap) % gap == 0;
                if (joint)
                    level = 0.16;
                set(x, yy, mat(Wood, level));
            }
        }
        y += ph;
        ++row;
    }
    // The skirting crosses the full width, over the feet of the bookshelf and the fireplace, so
    // floor() must follow both.
    rect(0, 186, W, 4, mat(Wood, 0.28));
    rect(0, 186, W, 1, mat(Wood, 0.55));
}

void Room::rug() {
    const double cx = 316, cy = 232, rx = 120, ry = 26;
    // Set slightly down and to the left, away from the fire. It covers most of the rug too, which
    // is darkened by about 0.4 of a ramp step.
    shadeEllipse(cx - 4, cy + 3, rx + 2, ry + 2, 60);
    for (int y = int(cy - ry); y <= int(cy + ry); ++y)
        for (int x = int(cx - rx); x <= int(cx + rx); ++x) {
            double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            // The distance from the centre with the rim at 1. The border bands are read from the
            // outside in, so the order of the tests matters.
            double d = std::sqrt(dx * dx + dy * dy);
            if (d > 1.0)
                continue;
            QColor c;
            if (d > 0.93)
                c = mat(Red, 0.32);
            else if (d > 0.86)
                c = mat(Cream, 0.62);
            else if (d > 0.80)
                c = mat(Red, 0.34);
            else {
                // Diamonds on the field, a medallion in the middle.
                double u = x * 0.10, v = y * 0.32;
                // Two triangle waves, each between 0 and 1, are added; their sum is smallest at
                // the centre of a diamond. Diamonds repeat every 20 pixels across and about 6
                // down, flattened like the rug itself.
                double diamond =
                    std::fabs(std::fmod(u + 100.0, 2.0) - 1.0) + std::fabs(std::fmod(v + 100.0, 2.0) - 1.0);
                c = diamond < 0.5 ? mat(Ochre, 0.62) : mat(Red, diamond < 0.75 ? 0.36 : 0.55);
                if (d < 0.30)
                    c = d < 0.2 ? mat(Cream, 0.66) : mat(Blue, 0.45);
            }
            set(x, y, c);
        }
    for (int y = int(cy - 10); y <= int(cy + 10); y += 2) {
        set(int(cx - rx) - 1, y, mat(Cream, 0.6));
        set(int(cx - rx) - 2, y, mat(Cream, 0.6));
        set(int(cx + rx) + 1, y, mat(Cream, 0.6));
        set(int(cx + rx) + 2, y, mat(Cream, 0.6));
    }
}

// Builds the chair from back to front: legs, seat, back, armrest, then the blanket over it all.
void Room::armchair() {
    // A wing chair turned towards the fire, seen from behind its left side.
    shade(QPolygon({QPoint(170, 214), QPoint(236, 214), QPoint(210, 226), QPoint(140, 226)}), 150);
    rect(176, 206, 4, 10, mat(Wood, 0.25));
    rect(226, 206, 4, 10, mat(Wood, 0.3));
    // Seat and front.
    rect(178, 184, 54, 24, mat(Green, 0.42));
    rect(178, 184, 54, 2, mat(Green, 0.65));
    // Back and wing.
    for (int y = 130; y < 208; ++y) {
        double t = (y - 130) / 78.0;
        // The back is 26 pixels wide at the top and swells to 30 about halfway down.
        int w = int(26 + 4 * std::sin(t * 3.0));
        for (int x = 172; x < 172 + w; ++x) {
            double fold = (x - 172) / double(w);
            double level = 0.30 + 0.35 * std::sin(fold * M_PI) + (y < 134 ? 0.15 : 0.0);
            if ((x + y / 3) % 11 == 0 && y > 140)
                level -= 0.08; // tufting
            set(x, y, mat(Green, level));
        }
    }
    // Armrest.
    rect(196, 172, 40, 14, mat(Green, 0.52));
    ellipse(234, 179, 5, 7, mat(Green, 0.66));
    rect(196, 172, 40, 2, mat(Green, 0.74));
    // A knitted blanket thrown over the top of the back, hanging down its far side.
    for (int y = 127; y < 168; ++y) {
        // Above row 135 the blanket lies across the top of the back; below that it is a narrow
        // strip with a wavy edge hanging on the left.
        int x0 = y < 135 ? 168 : 166 + (y % 7 == 0 ? 1 : 0);
        int x1 = y < 135 ? 200 - (134 - y) / 2 : 181 + int(2 * std::sin(y * 0.4));
        for (int x = x0; x < x1; ++x) {
            // Bands are five rows high and every third one is red.
            bool stripe = (y / 5) % 3 == 0;
            double fold = (x - x0) < 2 ? -0.15 : 0.0; // shade along the fold
            set(x, y, stripe ? mat(Red, 0.52 + fold) : mat(Cream, 0.70 + fold + ((x + y) % 2) * 0.04));
        }
    }
    for (int x = 166; x < 183; x += 2)
        set(x, 168, mat(Cream, 0.6));
}

// Stands between the plant and the armchair in the painting order, so the chair may cover its
// right side.
void Room::sideTable() {
    rect(144, 184, 22, 3, mat(Wood, 0.70));
    rect(146, 187, 18, 2, mat(Wood, 0.3));
    rect(153, 189, 4, 24, mat(Wood, 0.42));
    rect(148, 212, 14, 2, mat(Wood, 0.35));
    shadeEllipse(150, 216, 14, 3, 120);
    // Book and mug with steam.
    rect(146, 180, 12, 4, mat(Blue, 0.5));
    rect(146, 180, 12, 1, mat(Blue, 0.7));
    rect(158, 176, 6, 8, mat(Cream, 0.82));
    rect(164, 178, 2, 3, mat(Cream, 0.7));
    // The steam sways by one pixel and fades from 0.95 to 0.5 as it rises. As a Glow material it
    // stays pale in this dim part of the room.
    for (int k = 0; k < 10; ++k) {
        int x = 160 + int(std::round(std::sin(k * 0.9) * 1.5));
        set(x, 174 - k, mat(Cream, 0.95 - k * 0.05, Glow));
    }
}

// Layers small shapes, so the order counts: body, stripes, head and ears, face, tail, and last the
// light on the back, which covers the middle of the stripes.
void Room::cat() {
    // An orange cat curled up on the rug, warm from the fire.
    const double cx = 356, cy = 219;
    shadeEllipse(cx - 2, cy + 6, 16, 3, 140);
    ellipse(cx, cy, 15, 7, mat(Ochre, 0.62));
    // Shifting every other row by one pixel gives the stripes a jagged, furry edge.
    for (int x = int(cx - 12); x < int(cx + 10); x += 4)
        for (int y = int(cy - 5); y < int(cy + 4); ++y)
            set(x + (y % 2), y, mat(Ochre, 0.40));
    ellipse(cx + 12, cy - 3, 6, 5, mat(Ochre, 0.70));
    poly(QPolygon({QPoint(int(cx) + 8, int(cy) - 6), QPoint(int(cx) + 9, int(cy) - 11),
                   QPoint(int(cx) + 12, int(cy) - 7)}),
         mat(Ochre, 0.62));
    poly(QPolygon({QPoint(int(cx) + 13, int(cy) - 7), QPoint(int(cx) + 16, int(cy) - 11),
                   QPoint(int(cx) + 17, int(cy) - 5)}),
         mat(Ochre, 0.62));
    set(int(cx) + 11, int(cy) - 3, mat(Wood, 0.1)); // closed eyes
    set(int(cx) + 12, int(cy) - 3, mat(Wood, 0.1));
    set(int(cx) + 15, int(cy) - 3, mat(Wood, 0.1));
    set(int(cx) + 16, int(cy) - 3, mat(Wood, 0.1));
    set(int(cx) + 14, int(cy) - 1, mat(Red, 0.6));
    // Tail wrapped round the front.
    for (int k = 0; k < 22; ++k) {
        double a = M_PI * 0.15 + k * 0.085;
        int x = int(cx - 14 + std::cos(a) * 14 + k * 0.9), y = int(cy + 5 + std::sin(a) * 2);
        set(x, y, mat(Ochre, k % 4 < 2 ? 0.7 : 0.45));
        set(x, y + 1, mat(Ochre, 0.5));
    }
    ellipse(cx - 1, cy - 2, 8, 3, mat(Ochre, 0.74)); // light along its back
}

// Rows are stacked from the bottom up, so the rim of an upper log lies over the one below it.
void Room::firewood() {
    // A stack of split logs beside the hearth, end grain out.
    shade(QPolygon({QPoint(446, 198), QPoint(478, 198), QPoint(470, 206), QPoint(440, 206)}), 120);
    for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 3 - (row == 3 ? 1 : 0); ++k) {
            // Odd rows move 4 pixels to the right, about half the 9 pixel spacing, so logs rest in
            // the gaps. The top row has two logs instead of three.
            double x = 452 + k * 9 + (row % 2) * 4, y = 192 - row * 8;
            ellipse(x, y, 5, 4, mat(Wood, 0.30));
            ellipse(x, y, 4, 3, mat(Cream, 0.55));
            set(int(x), int(y), mat(Cream, 0.35));
        }
    // Poker and brush.
    rect(432, 150, 2, 38, mat(Metal, 0.5));
    rect(430, 148, 6, 3, mat(Metal, 0.7));
    rect(438, 160, 2, 28, mat(Wood, 0.5));
    rect(436, 184, 6, 5, mat(Ochre, 0.5));
}

void Room::plant() {
    // A leafy plant in a pot at the left of the floor.
    shadeEllipse(74, 210, 18, 3, 130);
    poly(QPolygon({QPoint(62, 188), QPoint(86, 188), QPoint(82, 210), QPoint(66, 210)}), mat(Ochre, 0.5));
    rect(62, 188, 24, 3, mat(Ochre, 0.7));
    for (int i = 0; i < 9; ++i) {
        // The nine leaves fan out around straight up, by 0.32 radians each, to about 73 degrees on
        // either side.
        double a = -M_PI / 2 + (i - 4) * 0.32;
        double len = 20 + rng_.below(14);
        for (int k = 0; k < int(len); ++k) {
            int x = int(74 + std::cos(a) * k * 1.1), y = int(188 + std::sin(a) * k);
            // A leaf is one pixel wide at its base, up to seven in the middle, and narrows again
            // at the tip.
            int wdt = int(3.5 * std::sin(M_PI * k / len));
            for (int d = -wdt; d <= wdt; ++d)
                set(x + d, y, mat(Green, 0.40 + 0.25 * (d > 0) + (k % 5 == 0) * 0.1));
        }
    }
}

// Paints back to front, as later shapes simply replace earlier ones, then lights the result.
// Changing the order of the calls alters what covers what and also which random numbers each
// method receives.
QImage Room::render() {
    walls();
    bookshelf();
    window();
    curtains();
    wallShelf();
    fireplace();
    floor();
    hearth();
    rug();
    plant();
    sideTable();
    armchair();
    firewood();
    cat();
    fire();

    QImage out(W, H, QImage::Format_RGB32);
    // The centre of the firelight, inside the opening painted by fireplace().
    const double fx = 372, fy = 158;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            QRgb m = img_.pixel(x, y);
            int ramp = qRed(m), flag = qBlue(m);
            double level = qGreen(m) / 255.0;
            // The limit keeps the index inside the table whatever the red channel holds.
            const auto& colours = kRamps[std::min(ramp, RampCount - 1)];
            int n = int(colours.size());
            // The position on the ramp in colour steps: Wood at 0.4 is 2.4 of 6. Light and shadow
            // below are counted in the same steps.
            double f = level * (n - 1);
            if (flag == Lit) {
                // Vertical distance weighs more, so the lit area is wider than it is high.
                double d = std::hypot(x - fx, (y - fy) * 1.25);
                // A tight and a wide glow minus a constant darkness: about +2.05 steps at the
                // fire, +0.17 at a distance of 95 and -0.85 at 240.
                double light = 2.4 * std::exp(-d / 95.0) + 1.1 * std::exp(-d / 240.0) - 1.45;
                // The lantern and the candles add small pools of light.
                light += 0.9 * std::exp(-std::hypot(x - 263, y - 78) / 22.0);
                // The candle on the window sill; the numbers follow its position in window().
                light += 0.5 * std::exp(-std::hypot(x - 94, y - 146) / 16.0);
                light += 0.35 * std::exp(-std::fabs(y - 16.0) / 14.0); // the string of lights
                // Light from the window, faint and cool, on the sill and the floor below it.
                double edge = std::min({x, W - 1 - x, y, H - 1 - y}) / 60.0;
                // Darkens a border 60 pixels wide, by 0.9 of a step at the very edge and 0.45
                // halfway in.
                light -= 0.9 * (1.0 - std::min(1.0, edge));
                // A full shadow takes 1.6 steps; the armchair's 150 takes about 0.94.
                light -= qGray(shadow_.pixel(x, y)) / 255.0 * 1.6;
                f += light;
            }
            // Dither only near the step between two colours, so flat areas stay flat.
            int index = std::clamp(int(std::floor(f + 0.5 + (bayer(x, y) - 0.5) * 0.5)), 0, n - 1);
            // The dither shifts f by less than a quarter step. At 2.1 every pixel gets colour 2,
            // while at 2.4 five of the sixteen matrix positions move up to colour 3. Clamping
            // holds strong light or shadow at the ends of the ramp.
            out.setPixel(x, y, colours[size_t(index)]);
        }
    return out;
}

} // namespace

// The same seed gives the same picture. Mixing in a constant gives the room a random stream of its
// own.
QImage paintCabin(uint64_t seed) {
    Room room(seed ^ 0xCAB1Full);
    // Each design pixel becomes a hard-edged 8 x 8 block, so no colours outside the ramps appear.
    return enlarge(room.render(), 8);
}

} // namespace art
