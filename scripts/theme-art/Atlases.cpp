// Particle atlases: 4 x 2 cells. Sky cells hold a sprite in flight; water cells hold it lying on
// the water in their upper half with its reflection in the lower half (below 0.45 of the cell
// height, counted from the bottom), which the scene wavers and blurs.
#include "scripts/theme-art/Themes.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <cstring>

#include "scripts/theme-art/Shapes.h"

namespace art {
namespace {

// Output pixels per cell side. It has to stay a multiple of kPixCell, because the ember atlases
// reach this size by a whole-number enlargement (384 / 12 = 32).
constexpr int kCell = 384;

// Premultiplied, as suits QPainter blending; the callers convert the finished atlas to plain
// ARGB32.
QImage blankAtlas(int cell) {
    QImage img(cell * 4, cell * 2, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Cells count row by row, four to a row, and fx, fy are fractions of one cell: index 5 is column
// 1, row 1, so its centre is (576, 576).
QPointF cellCentre(int index, double fx = 0.5, double fy = 0.5) {
    return QPointF((index % 4 + fx) * kCell, (index / 4 + fy) * kCell);
}

struct PetalStyle {
    QColor base, tip;
};

// Wraps after four, so in an atlas of eight, cells i and i + 4 share colours and differ by pose
// alone.
PetalStyle petalStyle(int variant) {
    switch (variant % 4) {
    case 0:
        return {QColor::fromRgbF(0.96, 0.70, 0.80), QColor::fromRgbF(1.0, 0.93, 0.96)};
    case 1:
        return {QColor::fromRgbF(0.93, 0.62, 0.74), QColor::fromRgbF(1.0, 0.89, 0.93)};
    case 2:
        return {QColor::fromRgbF(0.98, 0.80, 0.87), QColor::fromRgbF(1.0, 0.97, 0.98)};
    default:
        return {QColor::fromRgbF(0.90, 0.52, 0.68), QColor::fromRgbF(0.99, 0.84, 0.90)};
    }
}

// One sprite per cell: how it is turned and seen.
struct PetalPose {
    // size is a fraction of the cell: 0.74 gives about 284 pixels. A squash below 1 flattens the
    // sprite.
    double angle, squash, shade, size;
    int kind; // 0 petal, 1 pair of petals, 2 blossom
};

// Indexed by cell and read by both petal atlases, so a cell number means the same sprite in the
// air and on the water.
const PetalPose kPoses[8] = {
    {12, 1.0, 0.0, 0.74, 0}, {-35, 0.62, 0.45, 0.76, 0}, {70, 0.78, 0.85, 0.72, 0}, {-10, 0.38, 0.3, 0.80, 0},
    {25, 0.9, 0.2, 0.58, 1}, {0, 1.0, 0.0, 0.30, 2},     {140, 0.7, 0.55, 0.74, 0}, {-65, 0.5, 0.7, 0.78, 0},
};

void paintPetalPose(QPainter& p, QPointF at, const PetalPose& pose, const PetalStyle& style, double scale,
                    double opacity) {
    double size = pose.size * kCell * scale;
    // The blossom call takes no squash, so the painter is scaled instead. Translating first makes
    // the squash act about the sprite's own centre, and the restore keeps it from reaching the
    // next cell.
    if (pose.kind == 2) {
        p.save();
        p.translate(at);
        p.scale(1.0, pose.squash);
        paintBlossom(p, QPointF(0, 0), size, pose.angle, style.base, style.tip, opacity);
        p.restore();
    } else if (pose.kind == 1) {
        // The pair is set apart by fractions of its size and turned 70 degrees against each other.
        // pose.shade reaches this first petal only; the second keeps a fixed 0.1.
        paintPetal(p, at + QPointF(-size * 0.18, 0), size, pose.angle - 30, pose.squash, style.base,
                   style.tip, pose.shade, opacity);
        paintPetal(p, at + QPointF(size * 0.2, size * 0.05), size * 0.9, pose.angle + 40, pose.squash,
                   style.base, style.tip, 0.1, opacity);
    } else {
        paintPetal(p, at, size, pose.angle, pose.squash, style.base, style.tip, pose.shade, opacity);
    }
}

} // namespace

QImage paintPetalSkyAtlas(uint64_t seed) {
    (void)seed;
    QImage img = blankAtlas(kCell);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 8; ++i)
        paintPetalPose(p, cellCentre(i), kPoses[i], petalStyle(i), 1.0, 1.0);
    // The painter has to let go of the image before it is converted and returned.
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

QImage paintPetalWaterAtlas(uint64_t seed) {
    (void)seed;
    QImage img = blankAtlas(kCell);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 8; ++i) {
        PetalPose pose = kPoses[i];
        // Pose 0 goes from 1.0 to 0.42 and pose 3 from 0.38 to about 0.16, so the poses still
        // differ when flattened.
        pose.squash = std::min(pose.squash, 1.0) * 0.42; // lying flat, seen at a low angle
        pose.shade *= 0.5;
        QPointF top = cellCentre(i, 0.5, 0.36);
        // In a 384 pixel cell the sprite sits 138 pixels down and the reflection 269, below the
        // 211 pixel line where the reflection part starts.
        QPointF reflection = cellCentre(i, 0.5, 0.70);
        // A faint ring where the petal dents the surface.
        p.setPen(QPen(QColor::fromRgbF(0.85, 0.90, 1.0, 0.22), kCell * 0.008));
        p.setBrush(Qt::NoBrush);
        // The radii are about 154 and 46 pixels around a centre 192 pixels from either side, so
        // the ring stays inside its own cell.
        p.drawEllipse(top, kCell * 0.40, kCell * 0.12);
        PetalPose mirrored = pose;
        mirrored.angle = 180 - pose.angle;
        // Painted before the petal, so the petal covers the reflection wherever the two overlap.
        paintPetalPose(p, reflection, mirrored, petalStyle(i), 0.9, 0.32);
        paintPetalPose(p, top, pose, petalStyle(i), 1.0, 1.0);
    }
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

namespace {

// Pixel sprites: 12 x 12 design pixels per cell, enlarged to 384.
constexpr int kPixCell = 12;

// Drops the outermost design pixel on each side, so x and y run from 1 to 10. The clear rim
// separates neighbouring cells and also keeps oversized sprites from writing outside their cell.
void px(QImage& img, int cell, int x, int y, QRgb c) {
    int gx = (cell % 4) * kPixCell + x, gy = (cell / 4) * kPixCell + y;
    if (x >= 1 && y >= 1 && x < kPixCell - 1 && y < kPixCell - 1)
        img.setPixel(gx, gy, c);
}

// Digits 1 to 9 pick palette entries 0 to 8 and any other character stays clear. The palette must
// reach as far as the highest digit used.
void sprite(QImage& img, int cell, int ox, int oy, const char* rows[], int n, const QRgb* palette) {
    for (int r = 0; r < n; ++r)
        for (int c = 0; rows[r][c]; ++c) {
            char k = rows[r][c];
            if (k >= '1' && k <= '9')
                px(img, cell, ox + c, oy + r, palette[k - '1']);
        }
}

// Entries 8 and 9 are entries 3 and 4 again with lower alpha, for soft edges and tails.
const QRgb kEmber[] = {qRgba(255, 246, 200, 255), qRgba(255, 206, 92, 255), qRgba(255, 140, 48, 255),
                       qRgba(214, 74, 32, 255),   qRgba(140, 40, 28, 200),  qRgba(120, 112, 108, 220),
                       qRgba(176, 168, 160, 220), qRgba(255, 140, 48, 120), qRgba(214, 74, 32, 90)};

// The eight sprites fill the whole atlas, so a cellOffset other than 0 would push some of them off
// it.
void emberSprites(QImage& img, int cellOffsetY, int cellOffset) {
    const char* plus[] = {"..8..", ".828.", "82128", ".828.", "..8.."};
    const char* core[] = {".33.", "3123", "3213", ".33."};
    const char* diamond[] = {"..3..", ".323.", "32123", ".323.", "..3.."};
    const char* ash[] = {".76.", "7667", ".67."};
    const char* trail[] = {".1.", ".2.", ".3.", ".8.", ".9."};
    const char* tiny[] = {"2"};
    const char* dim[] = {".44.", "4534", ".44."};
    const char* star[] = {"...2...", "...2...", "..323..", "2231322", "..323..", "...2...", "...2..."};
    struct S {
        const char** rows;
        int n;
    };
    const S sprites[8] = {{plus, 5},  {core, 4}, {diamond, 5}, {ash, 3},
                          {trail, 5}, {tiny, 1}, {dim, 3},     {star, 7}};
    for (int i = 0; i < 8; ++i) {
        int n = sprites[i].n;
        // Width is taken from the first row alone, so the rows of a sprite need equal lengths to
        // be centred properly.
        int w = int(std::strlen(sprites[i].rows[0]));
        // -1 centres the sprite; -2 stands it on the middle of the cell, leaving the lower half free.
        int oy =
            cellOffsetY >= 0 ? cellOffsetY : (cellOffsetY == -1 ? (kPixCell - n) / 2 : std::max(1, 6 - n));
        // For the 5 x 5 plus, ox is 3, and oy is 3 when centred or 1 when standing. The seven-row
        // star would start at -1 when standing, so it is held at row 1.
        int ox = (kPixCell - w) / 2;
        sprite(img, i + cellOffset, ox, oy, sprites[i].rows, n, kEmber);
    }
}

} // namespace

QImage paintEmberSkyAtlas(uint64_t seed) {
    (void)seed;
    QImage img(kPixCell * 4, kPixCell * 2, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    emberSprites(img, -1, 0);
    return enlarge(img, kCell / kPixCell);
}

QImage paintEmberWaterAtlas(uint64_t seed) {
    (void)seed;
    QImage img(kPixCell * 4, kPixCell * 2, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    // The sprite in the upper half, a dim copy mirrored below it.
    emberSprites(img, -2, 0);
    // The mirror pass reads from this second copy, whose pixels it never changes while it writes
    // to img.
    QImage reflection(kPixCell * 4, kPixCell * 2, QImage::Format_ARGB32);
    reflection.fill(Qt::transparent);
    emberSprites(reflection, -2, 0);
    for (int cell = 0; cell < 8; ++cell) {
        int gx = (cell % 4) * kPixCell, gy = (cell / 4) * kPixCell;
        for (int y = 1; y < 7; ++y)
            for (int x = 0; x < kPixCell; ++x) {
                QRgb c = reflection.pixel(gx + x, gy + y);
                if (qAlpha(c) == 0)
                    continue;
                // Mirrors about row 6: row 5 lands on 7 and row 2 on 10.
                int ty = gy + kPixCell - y;
                // The sprite itself wins over its reflection, which matters for the star, as it
                // reaches down to row 7.
                if (qAlpha(img.pixel(gx + x, ty)) != 0)
                    continue;
                // Row 1 would land on row 11, the rim that px() keeps clear.
                if (ty >= gy + kPixCell - 1)
                    continue;
                // The format is not premultiplied, so fading means dividing alpha alone: 255
                // becomes 85.
                img.setPixel(gx + x, ty, qRgba(qRed(c), qGreen(c), qBlue(c), qAlpha(c) / 3));
            }
    }
    return enlarge(img, kCell / kPixCell);
}

} // namespace art
