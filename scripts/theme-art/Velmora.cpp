// The moonlit lake: sky with stars and a big moon, distant ranges and a tree line, a calm
// mirror of water with a glitter path, mist and cherry blossoms. The panorama scene is the same
// lake further along the shore, where a cherry tree leans over the water.
#include "scripts/theme-art/Themes.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

#include "scripts/theme-art/Shapes.h"

namespace art {
namespace {

// Paints the moonlit lake backdrop on one Canvas, back to front, in the order set by paintVelmora.
// makeLake turns the layout fractions into the pixel positions held in Lake, which the painters
// share so that horizon and light source agree. Sky, moon and land come first, and two snapshots
// taken on the way serve later steps: one tells paintStars where open sky remains, the other is
// what paintWater mirrors. Mist, pads, petals and the overhanging branch follow the water and so
// have no mirror image. Branches, blossoms and pads are drawn with QPainter on a QImage copy that
// is then read back.
struct Lake {
    int w = 3840, h = 2160;
    float horizonY = 0; // first water row
    float moonX = 0, moonY = 0, moonR = 0;
    bool moonInFrame = true;
    float glowX = 0, glowY = 0; // source of the moonlight (off frame in the panorama)
};

// The layout measures v upward while rows count downward, hence 1 - v. With the defaults the
// horizon lies at 2160 * 0.507 = 1095.12, the moon centre at (2618.9, 777.6) and its radius is
// 155.5 pixels. In the panorama the glow moves to x = 4108.8, past the right edge, so the light
// comes from outside the picture.
Lake makeLake(const VelmoraLayout& layout, bool panorama) {
    Lake lake;
    lake.horizonY = float(lake.h * (1.0 - layout.horizonUv));
    lake.moonX = float(lake.w * layout.moonU);
    lake.moonY = float(lake.h * (1.0 - layout.moonV));
    lake.moonR = float(lake.h * layout.moonDiscRadius);
    lake.moonInFrame = !panorama;
    lake.glowX = panorama ? lake.w * 1.07f : lake.moonX;
    lake.glowY = panorama ? lake.h * 0.30f : lake.moonY;
    return lake;
}

// Finds the first stop at or below t on the way down and eases between it and the one before. For
// t = 0.385, halfway from 0.25 to 0.52, the result is an even mix of the second and third colours.
// Clamping lets callers pass rows below the horizon, which get the last colour.
Rgb skyGradient(float t) {
    // t: 0 at the top of the picture, 1 at the horizon.
    static const Rgb stops[] = {hex(0x060a22), hex(0x0c1334), hex(0x18204a),
                                hex(0x2c3266), hex(0x4a4680), hex(0x6a5a8e)};
    // Must stay ascending, end at 1.0 and match stops entry for entry, since the loop bound of 6
    // is written out by hand.
    static const float at[] = {0.0f, 0.25f, 0.52f, 0.78f, 0.93f, 1.0f};
    t = clamp01(t);
    for (int i = 1; i < 6; ++i) {
        if (t <= at[i])
            return mix(stops[i - 1], stops[i], smoothstep(at[i - 1], at[i], t));
    }
    return stops[5];
}

void paintSky(Canvas& c, const Lake& lake, const Noise& noise) {
    const float H = float(lake.h), W = float(lake.w);
    // Rows below the horizon are filled as well, but paintWater later overwrites them.
    c.forEach([&](int x, int y, Rgb& px) {
        float t = y / lake.horizonY;
        Rgb col = skyGradient(t);
        // A faint band of the galaxy, diagonal across the upper sky.
        float bx = x / W, by = y / H;
        // The band's centre line drops from 10% of the height at bx = 0.15 to about 29% at bx =
        // 0.5, with a Gaussian falloff on both sides. The noise then breaks it into patches, and
        // the factor 1 - t fades it out towards the horizon.
        float band = std::exp(-std::pow((by - 0.10f - 0.55f * (bx - 0.15f)) / 0.12f, 2.0f));
        float dust = noise.fbm(bx * 9.0f, by * 9.0f, 5);
        col = col + hex(0x3a3f78) * (band * smoothstep(0.35f, 0.8f, dust) * 0.22f * (1 - t));
        // Moon halo: a tight bright corona and a wide soft glow.
        float dx = (x - lake.glowX) / H, dy = (y - lake.glowY) / H;
        float d = std::sqrt(dx * dx + dy * dy);
        // A Gaussian gives the corona its tight core and two exponentials carry the long tail. At
        // the centre they add up to 0.85, and at d = 0.11 about 0.39 is left. The clouds below
        // reuse this value to turn silver near the light.
        float halo = 0.55f * std::exp(-std::pow(d / 0.11f, 2.0f)) + 0.22f * std::exp(-d / 0.20f) +
                     0.08f * std::exp(-d / 0.55f);
        col = screen(col, hex(0xb8c4f0), clamp01(halo));
        // Wispy clouds in two bands, lit silver towards the moon.
        float cl = noise.fbm(bx * 3.2f + 11.0f, by * 14.0f, 6);
        // The two cloud bands centre on 24% and 40% of the height, rows 518 and 864. Their noise
        // is sampled far more densely down than across, which draws the wisps out sideways.
        float bands = std::exp(-std::pow((by - 0.24f) / 0.07f, 2.0f)) * 0.9f +
                      std::exp(-std::pow((by - 0.40f) / 0.05f, 2.0f)) * 0.7f;
        float cloud = smoothstep(0.52f, 0.78f, cl) * bands;
        Rgb cloudCol = mix(hex(0x1c2048), hex(0xc9cde8), clamp01(halo * 1.6f + 0.05f));
        col = mix(col, cloudCol, cloud * 0.55f);
        // Warm lilac glow along the horizon.
        col =
            screen(col, hex(0x8a6a9a), 0.35f * std::exp(-std::pow((lake.horizonY - y) / (0.07f * H), 2.0f)));
        px = col;
    });
}

// Stars go only where the sky still shows: pixels that match the sky as it was before the land
// and trees were painted over it.
void paintStars(Canvas& c, const Canvas& skyOnly, const Lake& lake, Rng rng) {
    const float H = float(lake.h);
    const int count = 2600;
    for (int i = 0; i < count; ++i) {
        float x = float(rng.range(0, lake.w));
        // The exponent crowds stars towards the top: a draw of 0.5 becomes 0.39, or row 395. The
        // factor 0.92 ends the field near row 1007, clear of the water.
        float y = float(std::pow(rng.unit(), 1.35) * lake.horizonY * 0.92);
        // A draw of 0.5 gives a magnitude of only 0.03, so bright stars are rare.
        float mag = float(std::pow(rng.unit(), 5.0)); // most stars faint
        float dx = (x - lake.glowX) / H, dy = (y - lake.glowY) / H;
        // Moonlight drowns the stars around it: the factor is 0 at the light source and reaches
        // 0.63 at a distance of 0.22 picture heights, about 475 pixels.
        float nearMoon = 1.0f - std::exp(-std::pow(std::sqrt(dx * dx + dy * dy) / 0.22f, 2.0f));
        float fade = nearMoon * (1.0f - smoothstep(0.6f, 1.0f, y / lake.horizonY));
        float bright = (0.18f + 0.95f * mag) * fade;
        // Skipped stars leave the loop before the tint is drawn, so a change to the fade or to
        // this threshold shifts the random sequence and moves the stars that follow.
        if (bright < 0.02f)
            continue;
        float radius = 0.7f + 1.9f * mag;
        float tint = float(rng.unit());
        Rgb col = tint < 0.2f ? hex(0xffe2c0) : (tint < 0.55f ? hex(0xd8e4ff) : hex(0xffffff));
        // Three radii hold the whole round core: there the Gaussian has dropped to exp(-18). The
        // box runs from 3 pixels for the faintest stars to 8 for the brightest, and is clipped
        // below because stars may sit right at the picture's edge.
        int r = int(std::ceil(radius * 3));
        for (int yy = std::max(0, int(y) - r); yy <= std::min(c.height() - 1, int(y) + r); ++yy) {
            for (int xx = std::max(0, int(x) - r); xx <= std::min(c.width() - 1, int(x) + r); ++xx) {
                float ddx = xx + 0.5f - x, ddy = yy + 0.5f - y;
                float g = std::exp(-(ddx * ddx + ddy * ddy) / (radius * radius * 0.5f));
                // Bright stars get a soft four-pointed glint.
                if (mag > 0.55f) {
                    float spike =
                        std::exp(-std::fabs(ddx) / 0.9f) * std::exp(-std::fabs(ddy) / (radius * 3.5f)) +
                        std::exp(-std::fabs(ddy) / 0.9f) * std::exp(-std::fabs(ddx) / (radius * 3.5f));
                    g += 0.35f * spike;
                }
                const Rgb& was = skyOnly.at(xx, yy);
                const Rgb& now = c.at(xx, yy);
                // The small tolerance accepts a pixel that is still sky. Land and trees fail the
                // test, which cuts stars off cleanly at the silhouettes, and so does a pixel that
                // an earlier star has already brightened noticeably, so overlapping stars do not
                // pile up.
                if (std::fabs(was.r - now.r) + std::fabs(was.g - now.g) + std::fabs(was.b - now.b) > 0.012f)
                    continue;
                c.at(xx, yy) = screen(now, col, clamp01(g * bright));
            }
        }
    }
}

void paintMoon(Canvas& c, const Lake& lake, const Noise& noise) {
    // The panorama has the moon out of frame; its light survives there only through glowX and
    // glowY.
    if (!lake.moonInFrame)
        return;
    const float R = lake.moonR;
    int x0 = std::max(0, int(lake.moonX - R - 3)), x1 = std::min(c.width() - 1, int(lake.moonX + R + 3));
    int y0 = std::max(0, int(lake.moonY - R - 3)), y1 = std::min(c.height() - 1, int(lake.moonY + R + 3));
    // Rows are counted from the top of the moon's bounding box, and each one writes only its own
    // pixels, so the order in which they run does not matter.
    parallelRows(y1 - y0 + 1, [&](int row) {
        int y = y0 + row;
        for (int x = x0; x <= x1; ++x) {
            float dx = (x + 0.5f - lake.moonX) / R, dy = (y + 0.5f - lake.moonY) / R;
            float d = std::sqrt(dx * dx + dy * dy);
            // The edge fades in over the outermost 1.6 pixels of the disc: zero at the rim, full
            // cover from there inward. Multiplying by R keeps that width the same for a moon of
            // another size.
            float cover = clamp01((1.0f - d) * R / 1.6f);
            if (cover <= 0)
                continue;
            // Height of a unit sphere above this point, 1 in the middle and 0 at the rim. It
            // brightens the centre and below darkens the rim by up to 8%, which makes the flat
            // disc look round.
            float limb = std::sqrt(std::max(0.0f, 1.0f - d * d));
            // Sampling in units of the radius makes the markings grow and shrink with the disc.
            float maria = noise.fbm(dx * 2.2f + 3.0f, dy * 2.2f + 7.0f, 5);
            float craters = noise.fbm(dx * 9.0f, dy * 9.0f, 3);
            float lum = 0.80f + 0.20f * limb - 0.26f * smoothstep(0.42f, 0.66f, maria) - 0.10f * craters;
            Rgb surface = mix(hex(0xd9d6cc), hex(0xfdf8ea), clamp01(lum));
            surface = mix(surface * 0.92f, surface, limb);
            c.at(x, y) = mix(c.at(x, y), surface, cover);
        }
    });
}

// Ridge heights over x in pixels above the horizon.
struct Ridge {
    // base and amp are fractions of the picture height, so a base of 0.045 is about 97 pixels;
    // freq is the number of noise units across the picture's width.
    float base, amp, freq;
    Rgb col, rim;
    int octaves;
    // Blend from raw noise (0) to folded noise with pointed crests (1).
    float sharp;
};

void paintRanges(Canvas& c, const Lake& lake, const Noise& noise, bool panorama) {
    const float H = float(lake.h), W = float(lake.w);
    const Ridge ridges[] = {
        {0.045f, 0.130f, 2.2f, hex(0x343a6c), hex(0x6a72a8), 6, 0.8f},
        {0.020f, 0.070f, 3.8f, hex(0x1d2250), hex(0x444c86), 6, 0.5f},
    };
    // The far range goes first so that the near one covers its foot.
    for (int i = 0; i < 2; ++i) {
        const Ridge& r = ridges[i];
        std::vector<float> top(size_t(lake.w));
        for (int x = 0; x < lake.w; ++x) {
            float u = x / W;
            // The offsets read a separate stretch of the noise for each range and for the
            // panorama, so their outlines do not repeat one another.
            float n = noise.fbm1(u * r.freq + 40.0f * (i + 1) + (panorama ? 7.0f : 0.0f), r.octaves);
            // Folding the noise turns its middle value into a crest: 0.5 gives 1, while 0 and 1
            // give 0. With n = 0.4 the fold is 0.8, and a sharpness of 0.8 makes the height 0.72.
            float peak = 1.0f - std::fabs(2.0f * n - 1.0f);
            float hgt = lerp(n, peak, r.sharp);
            // The far range rises towards the left and stays low beneath the moon.
            float envelope = 1.0f;
            if (i == 0 && panorama)
                envelope = 0.55f + 0.45f * u;
            // Across the default moon's columns this is 0.15. Even a full height of 1 then gives
            // 0.045 + 0.130 * 0.15 = 0.0645 of the picture, about 139 pixels, so the crest stops
            // near row 956 while the disc ends near row 933. Raising amp or moving the moon needs
            // this checked again.
            if (i == 0 && !panorama)
                envelope = 1.0f - 0.85f * smoothstep(0.30f, 0.62f, u) + 0.45f * smoothstep(0.80f, 1.0f, u);
            if (i == 1 && !panorama)
                envelope = 1.0f - 0.5f * smoothstep(0.55f, 0.66f, u) * (1.0f - smoothstep(0.72f, 0.84f, u));
            top[size_t(x)] = lake.horizonY - H * (r.base + r.amp * hgt * envelope);
        }
        c.forEach([&](int x, int y, Rgb& px) {
            float t = top[size_t(x)];
            if (y < t - 1 || y >= lake.horizonY)
                return;
            // Fractional crest rows give a smooth edge: for t = 900.3, row 900 is covered to 0.7
            // and row 901 fully.
            float cover = clamp01(y + 1 - t);
            float depth = (y - t) / std::max(1.0f, lake.horizonY - t);
            // Haze thickens towards the foot of each range.
            Rgb col = mix(r.col, skyGradient(0.97f), 0.30f * depth);
            float dx = (x - lake.glowX) / H;
            // Moonlight catches the crest: strongest in the columns near the light and down to 37%
            // five rows below the ridge. On the partly covered row y - t is negative and the
            // factor may pass 1, hence the clamp in the mix.
            float lit = std::exp(-dx * dx / 0.18f) * std::exp(-(y - t) / 5.0f);
            col = mix(col, r.rim, clamp01(lit * 0.8f));
            px = mix(px, col, cover);
        });
    }
}

void paintTreeLine(Canvas& c, const Lake& lake, Rng rng) {
    const float H = float(lake.h);
    // A column left at the horizon has no tree; crowns can only raise it.
    std::vector<float> top(size_t(lake.w), lake.horizonY);
    float x = -40;
    while (x < lake.w + 40) {
        // This is half the crown's width. The next trunk stands at most 1.2 of it further on and
        // is itself at least 14 wide to each side, so neighbouring crowns overlap and the line has
        // no gaps.
        float width = float(rng.range(14, 46));
        float height = float(rng.range(0.010, 0.040) * H);
        bool conifer = rng.unit() < 0.55;
        // Clusters rise and fall like a real shore line.
        float swell = 0.6f + 0.4f * std::sin(x * 0.0021f + 1.3f) + 0.25f * std::sin(x * 0.0073f);
        // The two sines can take swell down to -0.05, and the floor of 0.25 keeps heights
        // positive.
        height *= std::max(0.25f, swell);
        for (int xi = int(x - width); xi <= int(x + width); ++xi) {
            if (xi < 0 || xi >= lake.w)
                continue;
            float k = std::fabs(xi - x) / width;
            float prof = conifer ? (1.0f - k) * (1.0f + 0.12f * std::sin(xi * 0.9f))
                                 : std::sqrt(std::max(0.0f, 1.0f - k * k));
            float tp = lake.horizonY - height * prof - 2;
            // Smaller rows are higher, so the taller crown wins where two overlap.
            top[size_t(xi)] = std::min(top[size_t(xi)], tp);
        }
        x += width * float(rng.range(0.55, 1.2));
    }
    // Leafy, uneven crowns rather than clean curves.
    Noise leaves(rng.next());
    // Shifts the outline by a few pixels either way. A column pushed below the horizon simply
    // draws nothing in the pass that follows.
    for (int xi = 0; xi < lake.w; ++xi)
        if (top[size_t(xi)] < lake.horizonY - 1)
            top[size_t(xi)] += (leaves.fbm(xi * 0.09f, 1.7f, 3) - 0.5f) * 9.0f;
    c.forEach([&](int xx, int y, Rgb& px) {
        float t = top[size_t(xx)];
        if (y < t - 1 || y >= lake.horizonY)
            return;
        float cover = clamp01(y + 1 - t);
        float dx = (xx - lake.glowX) / H;
        float lit = std::exp(-dx * dx / 0.10f) * std::exp(-(y - t) / 3.0f);
        Rgb col = mix(hex(0x070a1c), hex(0x3c4678), clamp01(lit * 0.7f));
        px = mix(px, col, cover);
    });
}

// A branch, recursive; its twig ends carry the blossom clusters.
struct Cluster {
    QPointF centre;
    double radius;
};

// Draws one curved piece of wood, then calls itself from its end with depth one lower until depth
// reaches 0. Wood goes to the painter at once, while clusters are merely collected in out, so that
// paintCanopy can later lay the blossom over the finished branches. Angles are in radians with y
// pointing down: negative ones grow upward.
void growBranch(QPainter& p, Rng& rng, QPointF from, double angle, double length, double width, int depth,
                std::vector<Cluster>& out, double droop, double clusterRadius, int maxClusterDepth) {
    QPointF dir(std::cos(angle), std::sin(angle));
    QPointF bend = QPointF(rng.range(-0.10, 0.10), rng.range(-0.08, 0.08)) * length;
    QPointF to = from + dir * length;
    // Adds weight by pulling the end down: with droop 0.25 and length 200 it sinks 11 pixels.
    to.ry() += droop * length * 0.22;
    QPointF mid = (from + to) / 2 + bend;
    QPainterPath path;
    path.moveTo(from);
    path.quadTo(mid, to);
    QPen pen(QColor::fromRgbF(0.05, 0.038, 0.065));
    pen.setWidthF(width);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    // Pieces above maxClusterDepth stay bare. The shore tree starts at depth 5 with a limit of 4,
    // so its main limbs carry no clump, while the hanging twigs start at their limit of 2. Clumps
    // shrink with depth, which leaves the fullest ones at the tips.
    if (depth <= maxClusterDepth && rng.unit() < 0.85) {
        out.push_back({to, clusterRadius * rng.range(0.6, 1.25) * (1.0 - 0.10 * depth)});
    }
    if (depth == 0)
        return;
    int children = rng.unit() < 0.7 ? 2 : 3;
    for (int i = 0; i < children; ++i) {
        // Children alternate between the two sides; a third one joins the first side with a little
        // extra scatter.
        double spread = rng.range(0.22, 0.6) * (i % 2 == 0 ? 1 : -1) + (i == 2 ? rng.range(-0.1, 0.1) : 0.0);
        // Width falls by a factor of 0.64 per level, from 24 to about 15, 10, 6, 4 and 2.6 pixels
        // in the shore tree, and is held at 1.2 or more so that thin twigs stay visible.
        growBranch(p, rng, to, angle + spread, length * rng.range(0.62, 0.78), std::max(1.2, width * 0.64),
                   depth - 1, out, droop, clusterRadius, maxClusterDepth);
    }
}

// Blossom clusters painted as many small dabs, lit from the moon's side; dark dabs first so the
// lit surface lies on top, then a few open flowers for detail.
void paintCanopy(QPainter& p, Rng& rng, const std::vector<Cluster>& clusters, QPointF light, double dab) {
    struct Dab {
        QPointF at;
        double r, lit;
    };
    std::vector<Dab> dabs;
    // The crown as a whole is a dome: its side towards the light is brighter.
    QPointF crown(0, 0);
    for (const Cluster& c : clusters)
        crown += c.centre;
    // Guards the division when there are no clusters.
    crown /= std::max<size_t>(1, clusters.size());
    double crownRadius = 1;
    for (const Cluster& c : clusters)
        crownRadius = std::max(crownRadius, std::hypot(c.centre.x() - crown.x(), c.centre.y() - crown.y()));
    QPointF toLightAll = light - crown;
    QPointF gl = toLightAll / std::max(1.0, std::hypot(toLightAll.x(), toLightAll.y()));
    for (const Cluster& c : clusters) {
        QPointF toLight = light - c.centre;
        double len = std::max(1.0, std::hypot(toLight.x(), toLight.y()));
        QPointF ld = toLight / len;
        // The number of dabs follows the clump's area measured in dabs, so density is the same for
        // large and small clumps: radius 40 with dabs of 8 gives 27.
        int n = int(c.radius * c.radius / (dab * dab) * 1.1);
        for (int k = 0; k < n; ++k) {
            // The square root spreads dabs evenly over the area; without it they would crowd at
            // the centre.
            double rr = c.radius * std::sqrt(rng.unit());
            double a = rng.range(0, 2 * M_PI);
            QPointF off(std::cos(a) * rr, std::sin(a) * rr * 0.82);
            double facing = (off.x() * ld.x() + off.y() * ld.y()) / std::max(1.0, c.radius);
            double top = -off.y() / std::max(1.0, c.radius);
            QPointF fromCrown = c.centre + off - crown;
            double global = (fromCrown.x() * gl.x() + fromCrown.y() * gl.y()) / crownRadius;
            // Combines the side of the clump, the side of the whole crown and the height within
            // the clump. With the three terms at 0.5 and no jitter the sum is 0.40 + 0.13 + 0.15 +
            // 0.07 = 0.75, a fairly bright dab that may also become an open flower.
            double lit = 0.40 + 0.26 * facing + 0.30 * global + 0.14 * top + rng.range(-0.12, 0.12);
            dabs.push_back({c.centre + off, dab * rng.range(0.6, 1.15), std::clamp(lit, 0.0, 1.0)});
        }
    }
    // Clamping produces many equal values at 0 and 1. A stable sort fixes their order, so the
    // overlaps come out the same for the same seed.
    std::stable_sort(dabs.begin(), dabs.end(), [](const Dab& a, const Dab& b) { return a.lit < b.lit; });
    // A faint glow around every cluster: blossoms seem to hold the moonlight.
    p.setPen(Qt::NoPen);
    for (const Cluster& c : clusters) {
        QRadialGradient g(c.centre, c.radius * 1.6);
        g.setColorAt(0.0, QColor::fromRgbF(0.85, 0.55, 0.75, 0.16));
        g.setColorAt(1.0, QColor::fromRgbF(0.6, 0.4, 0.7, 0.0));
        p.setBrush(g);
        p.drawEllipse(c.centre, c.radius * 1.6, c.radius * 1.6);
    }
    const Rgb dark = hex(0x40244a), mid = hex(0xc47ea6), light1 = hex(0xf4c6da), high = hex(0xfff0f6);
    for (const Dab& d : dabs) {
        Rgb col = d.lit < 0.5 ? mix(dark, mid, d.lit / 0.5)
                              : (d.lit < 0.85 ? mix(mid, light1, (d.lit - 0.5) / 0.35)
                                              : mix(light1, high, (d.lit - 0.85) / 0.15));
        p.setBrush(toColor(col, 0.92));
        p.drawEllipse(d.at, d.r, d.r * 0.85);
    }
    for (const Dab& d : dabs) {
        // About one in twenty of the well-lit dabs gets a flower. This is a second pass because a
        // flower drawn in the loop above would be buried by later dabs.
        if (d.lit < 0.72 || rng.unit() > 0.05)
            continue;
        paintBlossom(p, d.at, d.r * 1.5, rng.range(0, 360), QColor::fromRgbF(0.93, 0.70, 0.82),
                     QColor::fromRgbF(1.0, 0.95, 0.97), 0.95);
    }
}

void paintHangingBranch(Canvas& c, const Lake& lake, Rng rng) {
    QImage img = c.toImage();
    {
        // The painter lives in this inner block so that it has finished before fromImage reads the
        // picture back.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        std::vector<Cluster> clusters;
        // One limb reaching in from the upper left, twigs hanging from it with their clumps.
        QPointF a(-80, 150), ctrl(520, 40), b(1180, 330);
        QPainterPath limb;
        limb.moveTo(a);
        limb.quadTo(ctrl, b);
        const int steps = 40;
        // A pen has one width per stroke, so the tapering limb is built from short pieces, from 37
        // pixels at the root to about 10 at the end. Round caps hide the joints.
        for (int i = 0; i < steps; ++i) {
            double t0 = double(i) / steps, t1 = double(i + 1) / steps;
            QPen pen(QColor::fromRgbF(0.05, 0.038, 0.065));
            pen.setWidthF(34.0 * (1.0 - 0.8 * t0) + 3.0);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            p.drawLine(limb.pointAtPercent(t0), limb.pointAtPercent(t1));
        }
        for (double t = 0.12; t < 1.0; t += rng.range(0.04, 0.075)) {
            QPointF at = limb.pointAtPercent(t);
            bool hanging = rng.unit() < 0.7;
            // With y pointing down, 0.9 to 1.9 spans both sides of straight down (1.57), and the
            // negative range points up and to the right.
            double angle = hanging ? rng.range(0.9, 1.9) : rng.range(-1.3, -0.4);
            double len = (hanging ? rng.range(90, 230) : rng.range(60, 140)) * (1.1 - 0.4 * t);
            growBranch(p, rng, at, angle, len, 12.0 * (1.0 - 0.6 * t) + 2.0, 2, clusters, 0.2,
                       40 * (1.1 - 0.4 * t), 2);
        }
        // Covers the bare end of the limb.
        clusters.push_back({b, 36});
        paintCanopy(p, rng, clusters, QPointF(lake.glowX, lake.glowY), 8);
    }
    c.fromImage(img);
}

void paintShoreTree(Canvas& c, const Lake& lake, Rng rng) {
    QImage img = c.toImage();
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // The bank and trunk may reach a little past the horizon, since paintWater runs later and
        // overwrites the rows below it. The same order gives the tree its reflection.
        const double baseX = lake.w * 0.24, baseY = lake.horizonY + 4;
        // A low bank under the tree.
        QPainterPath bank;
        bank.moveTo(lake.w * 0.06, baseY + 2);
        bank.cubicTo(lake.w * 0.14, baseY - 40, lake.w * 0.32, baseY - 36, lake.w * 0.42, baseY + 2);
        bank.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0.03, 0.035, 0.07));
        p.drawPath(bank);
        // Trunk, leaning a little towards the water and the light.
        const double crownY = baseY - 360;
        QPainterPath trunk;
        trunk.moveTo(baseX - 70, baseY - 8);
        trunk.cubicTo(baseX - 20, baseY - 120, baseX - 30, baseY - 250, baseX + 4, crownY);
        trunk.lineTo(baseX + 52, crownY + 6);
        trunk.cubicTo(baseX + 40, baseY - 220, baseX + 50, baseY - 110, baseX + 80, baseY - 8);
        trunk.closeSubpath();
        p.setBrush(QColor::fromRgbF(0.05, 0.038, 0.065));
        p.drawPath(trunk);
        std::vector<Cluster> clusters;
        // Midway across the trunk's top and slightly below it, so the limbs start inside the wood.
        QPointF crown(baseX + 28, crownY + 10);
        const double angles[] = {-2.75, -2.35, -1.95, -1.60, -1.25, -0.90, -0.50};
        for (double a : angles) {
            // The two limbs closest to vertical are shortened by 15%, which flattens the crown
            // into a wide dome.
            double len = rng.range(190, 240) * (std::fabs(a + 1.5) < 0.4 ? 0.85 : 1.0);
            growBranch(p, rng, crown, a + rng.range(-0.08, 0.08), len, 24, 5, clusters, 0.25, 62, 4);
        }
        // Fill the dome of the crown so it reads as one mass of blossom, not a ring of twig ends.
        QPointF dome(0, 0);
        for (const Cluster& cl : clusters)
            dome += cl.centre;
        dome /= std::max<size_t>(1, clusters.size());
        // Angles from pi to 2 pi give the upper half of an ellipse 470 wide to each side and 300
        // high. The centre has to be taken from the twig clusters before these are added, and
        // paintCanopy needs them in the list to light the crown as a whole.
        for (int k = 0; k < 46; ++k) {
            double a = rng.range(M_PI, 2 * M_PI), r = std::sqrt(rng.unit());
            QPointF at = dome + QPointF(std::cos(a) * r * 470, std::sin(a) * r * 300 + 40);
            clusters.push_back({at, rng.range(48, 70)});
        }
        paintCanopy(p, rng, clusters, QPointF(lake.glowX, lake.glowY), 10);
    }
    c.fromImage(img);
}

void paintWater(Canvas& c, const Canvas& mirrored, const Lake& lake, const Noise& noise) {
    const float H = float(lake.h), W = float(lake.w);
    const int firstRow = int(std::ceil(lake.horizonY));
    const float waterH = H - lake.horizonY;
    // The reflection reads the finished sky, so copy the rows above the horizon first.
    Canvas above(lake.w, firstRow);
    for (int y = 0; y < firstRow; ++y)
        for (int x = 0; x < lake.w; ++x)
            above.at(x, y) = mirrored.at(x, y);
    // A row reads from the copy and writes only to itself, so rows can be worked on in any order.
    parallelRows(lake.h - firstRow, [&](int row) {
        int y = firstRow + row;
        float dd = (y - lake.horizonY) / waterH;
        // Noise features grow from 0.12 at the horizon to 1.12 at the near edge, which reads as
        // perspective. The offset also keeps the divisions below away from zero.
        float scale = 0.12f + dd;
        for (int x = 0; x < lake.w; ++x) {
            float u = x / W;
            float n1 = noise.fbm(u * 2.5f / scale, y / (H * 0.012f * scale), 4);
            float n2 = noise.fbm(u * 7.0f / scale + 31.0f, y / (H * 0.006f * scale) + 9.0f, 3);
            float sx = x + (n1 - 0.5f) * (6.0f + 70.0f * dd) + (n2 - 0.5f) * (2.0f + 20.0f * dd);
            // Mirrors the row about the horizon: row 1396 lies 300.9 below it and reads from row
            // 792.7 before the ripple is added. Ripples widen with dd, so the reflection is nearly
            // still far out and broken up close by.
            float sy = lake.horizonY - (y - lake.horizonY) - 1.5f + (n2 - 0.5f) * (2.0f + 26.0f * dd);
            // A soft 3 x 3 gather: the water blurs what it mirrors, stars included.
            float spread = 1.0f + 10.0f * dd, side = 2.5f + 6.0f * dd;
            Rgb refl{};
            const float weights[3] = {0.25f, 0.5f, 0.25f};
            for (int ky = -1; ky <= 1; ++ky)
                for (int kx = -1; kx <= 1; ++kx)
                    refl = refl + above.sample(sx + kx * side, std::max(0.0f, sy + ky * spread)) *
                                      (weights[ky + 1] * weights[kx + 1]);
            float lum = 0.3f * refl.r + 0.59f * refl.g + 0.11f * refl.b;
            // Leaves luminance up to 0.35 alone and compresses what is brighter: a reflected white
            // of 1.0 is scaled to 0.34, so the mirrored moon does not compete with the real one.
            refl = refl * (1.0f / (1.0f + 3.0f * std::max(0.0f, lum - 0.35f)));
            Rgb deep = mix(hex(0x0a1730), hex(0x050b1a), smoothstep(0.0f, 1.0f, dd));
            // Share of the reflection, from 0.82 at the horizon to 0.34 at the near edge. Water
            // seen at a shallow angle mirrors more, and close by its own dark colour shows.
            float fres = 0.82f - 0.48f * std::pow(dd, 0.7f);
            Rgb col = mix(deep, refl * 0.78f, fres);
            // Long soft ripple lines catching the sky.
            float line =
                smoothstep(0.58f, 0.72f, noise.fbm(u * 1.6f / scale + 5.0f, y / (H * 0.010f * scale), 3));
            col = screen(col, hex(0x5a6aa8), line * 0.07f * (1.0f - dd));
            // Glitter path beneath the moonlight.
            float gw = (0.012f + 0.11f * std::pow(dd, 1.1f)) * W;
            // The path's half-width gw grows from 46 pixels at the horizon to about 468 at the
            // near edge, the way moonlight fans out towards the viewer.
            float dx = (x - lake.glowX) / gw;
            float column = std::exp(-dx * dx);
            // With the light off frame, only a weak remnant of the path remains near the right
            // side.
            if (!lake.moonInFrame)
                column *= 0.25f;
            // Glints are small and flat far out and grow towards the viewer: a noise unit is about
            // 10 by 2 pixels at the horizon and 74 by 11 at the near edge.
            float g = noise.fbm(u * (120.0f / (0.3f + 2.0f * dd)), y / (1.6f + 9.0f * dd), 3);
            float sparkle = smoothstep(0.60f, 0.78f, g) * column;
            col = screen(col, hex(0xfff1cc), clamp01(sparkle * (1.05f - 0.45f * dd)));
            col = screen(col, hex(0x8fa0d8), column * 0.16f * (1.0f - 0.6f * dd));
            // A quiet darkening towards the near edge keeps the fish readable.
            col = col * (1.0f - 0.25f * smoothstep(0.55f, 1.0f, dd));
            c.at(x, y) = col;
        }
    });
}

void paintMist(Canvas& c, const Lake& lake, const Noise& noise) {
    const float H = float(lake.h), W = float(lake.w);
    c.forEach([&](int x, int y, Rgb& px) {
        float u = x / W, v = y / H;
        float dy = (y - lake.horizonY) / H;
        // Three layers: the main one 26 pixels above the horizon, one 151 pixels above it in front
        // of the ranges, and a third 194 pixels below it over the water. Noise thins them into
        // drifting patches.
        float band = std::exp(-std::pow((dy + 0.012f) / 0.035f, 2.0f));
        float band2 = std::exp(-std::pow((dy + 0.07f) / 0.025f, 2.0f)) * 0.45f;
        float band3 = std::exp(-std::pow((dy - 0.09f) / 0.03f, 2.0f)) * 0.35f;
        float n = noise.fbm(u * 3.0f + 2.0f, v * 26.0f, 5);
        float m = (band + band2 + band3) * smoothstep(0.30f, 0.75f, n);
        px = screen(px, hex(0x8088b8), clamp01(m * 0.42f));
    });
}

void paintFloatingPetals(Canvas& c, const Lake& lake, Rng rng, int count) {
    QImage img = c.toImage();
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < count; ++i) {
            // The exponent below 1 favours the near water, and the range of 0.04 to 0.99 keeps
            // petal centres off the horizon line.
            double dd = std::pow(rng.unit(), 0.8) * 0.95 + 0.04;
            double y = lake.horizonY + dd * (lake.h - lake.horizonY);
            double x = rng.range(0, lake.w);
            // Size and flattening follow the distance: at dd = 0.5 a petal has size 21 and squash
            // 0.45, so nearer ones look larger and are seen more from above.
            double size = 6 + 30 * dd;
            double squash = 0.35 + 0.2 * dd;
            QColor base = QColor::fromRgbF(0.82, 0.52, 0.64);
            QColor tip = QColor::fromRgbF(0.98, 0.82, 0.88);
            // Its reflection, dim and just beneath.
            paintPetal(p, QPointF(x, y + size * squash * 0.9), size, rng.range(-40, 40) + 180, squash, tip,
                       tip, 0.0, 0.12);
            // Drawn second so that the petal covers the near part of its own reflection.
            paintPetal(p, QPointF(x, y), size, rng.range(0, 360), squash, base, tip, rng.unit() * 0.6, 0.85);
        }
    }
    c.fromImage(img);
}

void paintLilyPads(Canvas& c, const Lake& lake, Rng rng) {
    QImage img = c.toImage();
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        struct Pad {
            double u, dd, r;
        };
        // u is a fraction of the width, dd a fraction of the way from horizon to near edge, r a
        // radius in pixels. The pads keep to the left and right sides and leave the middle open.
        const Pad pads[] = {{0.04, 0.86, 150}, {0.13, 0.95, 110}, {0.085, 0.72, 80},
                            {0.93, 0.90, 140}, {0.985, 0.74, 95}, {0.87, 0.985, 90}};
        for (const Pad& pad : pads) {
            double y = lake.horizonY + pad.dd * (lake.h - lake.horizonY);
            QPointF ctr(pad.u * lake.w, y);
            double rx = pad.r, ry = pad.r * 0.42;
            double notch = rng.range(0, 360);
            QPainterPath path;
            path.moveTo(ctr);
            // The 324 degree arc starts 18 degrees past notch and stops 18 before it, leaving a 36
            // degree slit centred on notch.
            path.arcTo(QRectF(ctr.x() - rx, ctr.y() - ry, 2 * rx, 2 * ry), notch + 18, 324);
            path.closeSubpath();
            QRadialGradient g(ctr + QPointF(rx * 0.3, -ry * 0.4), rx * 1.2);
            g.setColorAt(0.0, QColor::fromRgbF(0.16, 0.30, 0.30));
            g.setColorAt(1.0, QColor::fromRgbF(0.04, 0.09, 0.11));
            p.setPen(QPen(QColor::fromRgbF(0.32, 0.44, 0.52, 0.6), 2.0));
            p.setBrush(g);
            p.drawPath(path);
            QPen vein(QColor::fromRgbF(0.22, 0.36, 0.38, 0.5), 1.5);
            p.setPen(vein);
            for (int k = 0; k < 9; ++k) {
                // Nine veins 36 degrees apart run from 36 to 324 degrees past the notch, so none
                // falls into the slit. The minus sign on the sine matches arcTo, which counts
                // angles anticlockwise.
                double a = (notch + 36 + k * 36) * M_PI / 180.0;
                p.drawLine(ctr, ctr + QPointF(std::cos(a) * rx * 0.9, -std::sin(a) * ry * 0.9));
            }
        }
        // One lotus flower, catching the moon: pointed petals in three rows.
        QPointF lotus(0.115 * lake.w, lake.horizonY + 0.80 * (lake.h - lake.horizonY));
        // Builds a petal pointing straight up from the origin and turns it about the flower's
        // centre. Save and restore undo the turn for the next petal and also bring back the
        // caller's pen, so the golden centre at the end is drawn without an outline.
        auto lotusPetal = [&](double angleDeg, double length, double widthScale, QColor base, QColor tip) {
            p.save();
            p.translate(lotus);
            p.rotate(angleDeg);
            QPainterPath petal;
            petal.moveTo(0, 0);
            petal.cubicTo(length * 0.42 * widthScale, -length * 0.25, length * 0.30 * widthScale,
                          -length * 0.80, 0, -length);
            petal.cubicTo(-length * 0.30 * widthScale, -length * 0.80, -length * 0.42 * widthScale,
                          -length * 0.25, 0, 0);
            QLinearGradient g(0, 0, 0, -length);
            g.setColorAt(0.0, base);
            g.setColorAt(1.0, tip);
            p.setPen(QPen(QColor::fromRgbF(0.55, 0.25, 0.40, 0.35), 1.2));
            p.setBrush(g);
            p.drawPath(petal);
            p.restore();
        };
        QRadialGradient halo(lotus + QPointF(0, -40), 150);
        halo.setColorAt(0.0, QColor::fromRgbF(1.0, 0.80, 0.90, 0.14));
        halo.setColorAt(1.0, QColor::fromRgbF(1.0, 0.80, 0.90, 0.0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(lotus + QPointF(0, -40), 150, 150);
        const QColor deep = QColor::fromRgbF(0.72, 0.40, 0.58), pale = QColor::fromRgbF(1.0, 0.90, 0.95);
        // Outer petals come first and the upright one last, so that each row overlaps the one
        // behind it.
        for (double a : {-78.0, -52.0, 52.0, 78.0})
            lotusPetal(a, 78, 0.9, deep, QColor::fromRgbF(0.92, 0.70, 0.82));
        for (double a : {-34.0, 34.0, -14.0, 14.0})
            lotusPetal(a, 96, 0.85, QColor::fromRgbF(0.82, 0.52, 0.68), pale);
        lotusPetal(0, 104, 0.8, QColor::fromRgbF(0.88, 0.60, 0.74), pale);
        p.setBrush(QColor::fromRgbF(1.0, 0.86, 0.45, 0.9));
        p.drawEllipse(lotus + QPointF(0, -22), 10, 5);
    }
    c.fromImage(img);
}

} // namespace

// The order of calls is part of the picture. Draws from rng also happen in sequence, so an added
// or removed rng.next() changes the noise of the layers after it.
QImage paintVelmora(uint64_t seed, const VelmoraLayout& layout, bool panorama) {
    // Separate constants give the two scenes different random streams for the same seed.
    Rng rng(seed ^ (panorama ? 0x51A7E5ull : 0x0B1E55ull));
    Noise noise(rng.next());
    Lake lake = makeLake(layout, panorama);
    Canvas c(lake.w, lake.h);
    paintSky(c, lake, noise);
    Rng starRng = rng.fork(1);
    paintMoon(c, lake, Noise(rng.next()));
    // Taken after the moon and before the land, so a later difference from it marks a pixel where
    // something stands in front of the sky.
    const Canvas skyOnly = c;
    paintRanges(c, lake, Noise(rng.next()), panorama);
    paintTreeLine(c, lake, rng.fork(2));
    if (panorama)
        paintShoreTree(c, lake, rng.fork(3));
    // The water mirrors the scene without the stars: their reflections read as specks of noise.
    const Canvas mirrored = c;
    // Has to follow the mirror snapshot, or the stars would appear in the water, and needs the
    // land in place to be hidden behind it.
    paintStars(c, skyOnly, lake, starRng);
    paintWater(c, mirrored, lake, Noise(rng.next()));
    paintMist(c, lake, Noise(rng.next()));
    paintLilyPads(c, lake, rng.fork(4));
    // After the pads, so petals can come to rest on them.
    paintFloatingPetals(c, lake, rng.fork(5), panorama ? 140 : 90);
    if (!panorama)
        paintHangingBranch(c, lake, rng.fork(6));
    // A soft vignette holds the eye in the picture.
    c.forEach([&](int x, int y, Rgb& px) {
        // Darkens by about 19% in the corners and 9% at the middle of the left and right edges;
        // the centre is left as it is.
        float dx = (x + 0.5f) / lake.w - 0.5f, dy = ((y + 0.5f) / lake.h - 0.5f) * 0.8f;
        px = px * (1.0f - 0.22f * smoothstep(0.30f, 0.75f, std::sqrt(dx * dx + dy * dy)));
    });
    return c.toImage();
}

} // namespace art
