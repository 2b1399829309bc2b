#include "shared/stage/StageTileBins.h"

#include <algorithm>
#include <cmath>

#include "shared/stage/StageRenderer.h"

namespace {

constexpr int kTile = kStageTilePixels;
constexpr float kTileF = static_cast<float>(kTile);
// How far the default scene's waves move the water's picture at most, in lake units.
constexpr float kWaveShiftUv = 0.0045f;
// How far above and below the horizon (lake v) the default scene's mist can show.
constexpr float kMistAbove = 0.225f;
constexpr float kMistBelow = 0.175f;

struct Vec2 {
    float x = 0, y = 0;
};

// A tile's centre and half size in the kernel's float maths: clip space (y up) when clip, else
// screen-normalised (0 to 1, y up).
struct TileBox {
    Vec2 centre, half;
};

TileBox tileBox(int gx, int gy, float W, float H, bool clip) {
    Vec2 lo{kTileF * static_cast<float>(gx) / W, 1.0f - (kTileF * static_cast<float>(gy) + kTileF) / H};
    Vec2 hi{(kTileF * static_cast<float>(gx) + kTileF) / W, 1.0f - kTileF * static_cast<float>(gy) / H};
    if (clip) {
        lo = {lo.x * 2.0f - 1.0f, lo.y * 2.0f - 1.0f};
        hi = {hi.x * 2.0f - 1.0f, hi.y * 2.0f - 1.0f};
    }
    return {{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f}, {(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f}};
}

bool touches(Vec2 centre, Vec2 radius, const TileBox& tile) {
    return std::abs(centre.x - tile.centre.x) <= tile.half.x + radius.x &&
           std::abs(centre.y - tile.centre.y) <= tile.half.y + radius.y;
}

// The tiles whose box may reach a box of that centre and radius (one tile of margin; the exact test
// follows), in screen-normalised units when !clip, else clip space. False when it reaches none.
bool candidateTiles(Vec2 centre, Vec2 radius, bool clip, int tilesX, int tilesY, float W, float H, int& x0,
                    int& x1, int& y0, int& y1) {
    const double scale = clip ? 0.5 : 1.0;
    const double offset = clip ? 1.0 : 0.0;
    const double left = (centre.x - radius.x + offset) * scale * W / kTile - 1.5;
    const double right = (centre.x + radius.x + offset) * scale * W / kTile + 0.5;
    const double top = (1.0 - (centre.y + radius.y + offset) * scale) * H / kTile - 1.5;
    const double bottom = (1.0 - (centre.y - radius.y + offset) * scale) * H / kTile + 0.5;
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom) ||
        right < 0 || bottom < 0 || left > tilesX || top > tilesY) {
        return false;
    }
    x0 = std::max(0, static_cast<int>(std::floor(left)));
    x1 = std::min(tilesX - 1, static_cast<int>(std::ceil(right)));
    y0 = std::max(0, static_cast<int>(std::floor(top)));
    y1 = std::min(tilesY - 1, static_cast<int>(std::ceil(bottom)));
    return x0 <= x1 && y0 <= y1;
}

// Calls visit(gx, gy, box) for each tile whose box in clip space (mirrored on a flipped stage, whose
// tiles' x the kernel mirrors) meets the box of that clip centre and half size.
template <typename Visit>
void forTilesMeeting(Vec2 clipCentre, Vec2 clipHalf, bool flip, int tilesX, int tilesY, float W, float H,
                     Visit visit) {
    const Vec2 candidate{flip ? -clipCentre.x : clipCentre.x, clipCentre.y};
    int x0, x1, y0, y1;
    if (!candidateTiles(candidate, clipHalf, true, tilesX, tilesY, W, H, x0, x1, y0, y1)) {
        return;
    }
    for (int gy = y0; gy <= y1; ++gy) {
        for (int gx = x0; gx <= x1; ++gx) {
            TileBox box = tileBox(gx, gy, W, H, true);
            box.centre.x = flip ? -box.centre.x : box.centre.x;
            if (touches(clipCentre, clipHalf, box)) {
                visit(gx, gy, box);
            }
        }
    }
}

// A rectangle of the fish's frame (lake points scaled by the screen's aspect and the fish's stretch):
// centre, forward and right axes, half lengths along them.
struct FishRect {
    Vec2 centre, forward, right;
    float halfAlong = 0, halfAcross = 0;
};

// Separating-axis test of a fish rectangle and an axis-aligned box of the same frame.
bool overlaps(const FishRect& r, Vec2 boxCentre, Vec2 boxHalf) {
    const Vec2 d{boxCentre.x - r.centre.x, boxCentre.y - r.centre.y};
    const auto along = [](Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; };
    return std::abs(d.x) <=
               boxHalf.x + r.halfAlong * std::abs(r.forward.x) + r.halfAcross * std::abs(r.right.x) &&
           std::abs(d.y) <=
               boxHalf.y + r.halfAlong * std::abs(r.forward.y) + r.halfAcross * std::abs(r.right.y) &&
           std::abs(along(d, r.forward)) <=
               r.halfAlong + boxHalf.x * std::abs(r.forward.x) + boxHalf.y * std::abs(r.forward.y) &&
           std::abs(along(d, r.right)) <=
               r.halfAcross + boxHalf.x * std::abs(r.right.x) + boxHalf.y * std::abs(r.right.y);
}

// The kernel's cover fit of the backdrop.
Vec2 parallaxCoverUv(Vec2 uv, Vec2 res, Vec2 texRes, float focalX, Vec2 parallax) {
    const float screenAspect = res.x / res.y;
    const float texAspect = texRes.x / texRes.y;
    Vec2 scale{1.0f, 1.0f};
    if (screenAspect > texAspect) {
        scale.y = texAspect / screenAspect;
    } else {
        scale.x = screenAspect / texAspect;
    }
    const Vec2 centre{0.5f + (focalX - 0.5f) * (1.0f - scale.x), 0.5f};
    return {(uv.x - 0.5f) * scale.x * 0.992f + centre.x + (parallax.x - 0.5f) * 0.0045f,
            (uv.y - 0.5f) * scale.y * 0.992f + centre.y + (parallax.y - 0.5f) * 0.0035f};
}

// What a tile takes in each tile-list program on Mesa's software renderer, in microseconds of one of
// its threads (measured at 1920 x 1080 and 1440 x 810). Tiles that particles or koi reach cost more
// with each of them; the figures hold a few.
constexpr float kTileCost[kTileListPrograms] = {
    150, 45, 40, 26, // where the water meets the sky
    75,  25, 22, 17, // the sky, in the mist's band
    105, 55, 33, 24, // the water, in the mist's band and the moon's path
    60,  22, 18, 14, // the sky
    105, 54, 33, 24, // the water, in the moon's path
    90,  47, 31, 19, // the water, in the mist's band
    95,  51, 27, 17, // the water
};
constexpr float kSkyTileCost = 20;

// The kernel's cover fit of the backdrop over the whole stage: the lake point of scene point (0, 0)
// and the lake span of the stage; the lake point of a scene point is sceneUv * span + origin.
struct LakeMapping {
    Vec2 origin, span;
};

LakeMapping lakeMapping(const BgUniforms& bg, bool flip) {
    const Vec2 res{std::max(bg.resolutionAndTex.x, 1.0f), std::max(bg.resolutionAndTex.y, 1.0f)};
    const Vec2 texRes{std::max(bg.resolutionAndTex.z, 1.0f), std::max(bg.resolutionAndTex.w, 1.0f)};
    const float focal = flip ? 1.0f - bg.timeAndFlags.w : bg.timeAndFlags.w;
    Vec2 par{bg.pointerAndParallax.z, bg.pointerAndParallax.w};
    par.x = flip ? 1.0f - par.x : par.x;
    const Vec2 origin = parallaxCoverUv({0, 0}, res, texRes, focal, par);
    const Vec2 far = parallaxCoverUv({1, 1}, res, texRes, focal, par);
    return {origin, {far.x - origin.x, far.y - origin.y}};
}

} // namespace

bool liveTrailNode(const BgUniforms& bg, int node) {
    return bg.weather.w > 0.5f && node >= 0 && node < 6 && bg.trail[node].z > 0.0005f;
}

bool tileListProgramDraws(int program, int tileList) {
    // The regions each region's program draws, as a mask of regions.
    constexpr unsigned kRegionsDrawn[7] = {0x7f,    1u << 1 | 1u << 3, 1u << 2 | 1u << 4 | 1u << 5 | 1u << 6,
                                           1u << 3, 1u << 4 | 1u << 6, 1u << 5 | 1u << 6,
                                           1u << 6};
    return program >= 0 && tileList >= 0 && program < kTileListPrograms && tileList < kTileListPrograms &&
           program % kTileReaches <= tileList % kTileReaches &&
           (kRegionsDrawn[program / kTileReaches] >> (tileList / kTileReaches) & 1u) != 0;
}

std::array<std::uint8_t, kTileListPrograms>
tileListPrograms(const std::uint32_t (&tileCounts)[kTileListPrograms], float dispatchCost) {
    std::array<std::uint8_t, kTileListPrograms> programs{};
    std::array<double, kTileListPrograms> drawn{}; // tiles each program draws
    for (int v = 0; v < kTileListPrograms; ++v) {
        programs[v] = static_cast<std::uint8_t>(v);
        drawn[v] = tileCounts[v];
    }
    // The costs are of 16 x 16 pixel tiles; the counts are of kTile-square ones.
    const double dispatch =
        static_cast<double>(dispatchCost) * kSkyTileCost * (16.0 / kTile) * (16.0 / kTile);
    // Greedily, the merge that saves the most, until none saves anything.
    for (;;) {
        int from = -1, into = -1;
        double best = 0;
        for (int v = 0; v < kTileListPrograms; ++v) {
            for (int u = 0; u < kTileListPrograms && drawn[v] > 0; ++u) {
                if (u == v || drawn[u] <= 0 || !tileListProgramDraws(u, v)) {
                    continue;
                }
                const double saving = dispatch - drawn[v] * std::max(0.0f, kTileCost[u] - kTileCost[v]);
                if (saving > best) {
                    best = saving;
                    from = v;
                    into = u;
                }
            }
        }
        if (from < 0) {
            return programs;
        }
        for (std::uint8_t& program : programs) {
            program = program == from ? static_cast<std::uint8_t>(into) : program;
        }
        drawn[into] += drawn[from];
        drawn[from] = 0;
    }
}

void StageTileBins::bin(const StageFrameInput& input, int pixelWidth, int pixelHeight) {
    tilesX = std::max(1, (pixelWidth + kTile - 1) / kTile);
    tilesY = std::max(1, (pixelHeight + kTile - 1) / kTile);
    const std::size_t tileCount = static_cast<std::size_t>(tilesX) * static_cast<std::size_t>(tilesY);
    tiles.assign(tileCount, Tile{});
    list.clear();
    const float W = std::max(1.0f, static_cast<float>(pixelWidth));
    const float H = std::max(1.0f, static_cast<float>(pixelHeight));
    const BgUniforms& bg = input.bg;
    const bool flip = bg.trail[0].w > 0.5f;
    const bool water = bg.timeAndFlags.y > 0.5f;
    const float aspect = std::max(bg.resolutionAndTex.x, 1.0f) / std::max(bg.resolutionAndTex.y, 1.0f);
    const float texAspect = std::max(bg.resolutionAndTex.z, 1.0f) / std::max(bg.resolutionAndTex.w, 1.0f);
    const LakeMapping lake = lakeMapping(bg, flip);
    lakeCover = {lake.origin.x, lake.origin.y, lake.span.x, lake.span.y};

    // Particles: water-layer and sky-layer masks per tile, then one ordered run per tile.
    const float count = std::max(0.0f, input.particles.petalTint.w + 0.5f);
    const std::size_t n = std::min({std::size_t{128}, input.particleInstances.size(),
                                    static_cast<std::size_t>(std::min(count, 128.0f))});
    std::vector<std::uint32_t> masks; // per tile: 4 words of the water layer, 4 of the sky layer
    bool anyParticle = false;
    const Vec2 P{std::max(input.particles.resAndTime.x, 1.0f), std::max(input.particles.resAndTime.y, 1.0f)};
    for (std::size_t i = 0; i < n; ++i) {
        const ParticleInstanceGPU& p = input.particleInstances[i];
        if (!(p.meta.x > 0.004f)) {
            continue;
        }
        const float cx = std::abs(p.phaseAndPad.y), cy = std::abs(p.phaseAndPad.z);
        const Vec2 radius{0.5f * (cx * p.offsetAndSize.z + cy * p.offsetAndSize.w) / P.x * 2.0f + 1.0f / P.x,
                          0.5f * (cy * p.offsetAndSize.z + cx * p.offsetAndSize.w) / P.y * 2.0f + 1.0f / P.y};
        const Vec2 centre{p.offsetAndSize.x, p.offsetAndSize.y};
        int x0, x1, y0, y1;
        if (!candidateTiles(centre, radius, true, tilesX, tilesY, W, H, x0, x1, y0, y1)) {
            continue;
        }
        if (!anyParticle) {
            masks.assign(tileCount * 8, 0);
            anyParticle = true;
        }
        const bool wet = p.phaseAndPad.w > 0.5f || p.meta.y >= 0.005f;
        const std::uint32_t bit = 1u << (i & 31u);
        const std::size_t word = (wet ? 0 : 4) + (i >> 5u);
        for (int gy = y0; gy <= y1; ++gy) {
            for (int gx = x0; gx <= x1; ++gx) {
                if (touches(centre, radius, tileBox(gx, gy, W, H, true))) {
                    masks[(static_cast<std::size_t>(gy) * tilesX + gx) * 8 + word] |= bit;
                }
            }
        }
    }
    if (anyParticle) {
        const auto listOffset = static_cast<std::uint32_t>(tileCount * 4);
        for (std::size_t t = 0; t < tileCount; ++t) {
            tiles[t].listStart = listOffset + static_cast<std::uint32_t>(list.size());
            for (std::size_t word = 0; word < 8; ++word) {
                for (std::uint32_t bits = masks[t * 8 + word]; bits != 0; bits &= bits - 1) {
                    list.push_back(static_cast<std::uint32_t>(32 * (word % 4)) +
                                   static_cast<std::uint32_t>(__builtin_ctz(bits)));
                }
            }
            tiles[t].listCount = listOffset + static_cast<std::uint32_t>(list.size()) - tiles[t].listStart;
        }
    }

    // Trail nodes: their glow fades below 1/1000 beyond 0.07 of the node.
    for (int i = 0; i < 6; ++i) {
        const SceneFloat4& node = bg.trail[i];
        const Vec2 centre{node.x, node.y};
        const Vec2 radius{0.07f / aspect, 0.07f};
        int x0, x1, y0, y1;
        if (!liveTrailNode(bg, i) ||
            !candidateTiles(centre, radius, false, tilesX, tilesY, W, H, x0, x1, y0, y1)) {
            continue;
        }
        for (int gy = y0; gy <= y1; ++gy) {
            for (int gx = x0; gx <= x1; ++gx) {
                if (touches(centre, radius, tileBox(gx, gy, W, H, false))) {
                    tiles[static_cast<std::size_t>(gy) * tilesX + gx].trailAndRipples |= 1u << i;
                }
            }
        }
    }

    // Ripples whose ring (0.16 either side of its radius) crosses the tile.
    const int rippleCount = std::min(8, static_cast<int>(std::max(0.0f, bg.glowColor.w + 0.5f)));
    for (int i = 0; i < rippleCount; ++i) {
        const SceneFloat4& r = bg.ripples[i];
        const float age = bg.timeAndFlags.x - r.z;
        const float radius = age * (water ? 0.155f : 0.20f);
        if (!(age >= 0.0f && age < 4.5f && r.w > 0.005f)) {
            continue;
        }
        const Vec2 reach{(radius + 0.17f) / aspect, radius + 0.17f};
        int x0, x1, y0, y1;
        if (!candidateTiles({r.x, r.y}, reach, false, tilesX, tilesY, W, H, x0, x1, y0, y1)) {
            continue;
        }
        for (int gy = y0; gy <= y1; ++gy) {
            for (int gx = x0; gx <= x1; ++gx) {
                const TileBox box = tileBox(gx, gy, W, H, false);
                const Vec2 lo{box.centre.x - box.half.x, box.centre.y - box.half.y};
                const Vec2 hi{box.centre.x + box.half.x, box.centre.y + box.half.y};
                const float nearX = std::max(std::max(lo.x - r.x, r.x - hi.x), 0.0f) * aspect;
                const float nearY = std::max(std::max(lo.y - r.y, r.y - hi.y), 0.0f);
                const float farX = std::max(std::abs(lo.x - r.x), std::abs(hi.x - r.x)) * aspect;
                const float farY = std::max(std::abs(lo.y - r.y), std::abs(hi.y - r.y));
                if (std::hypot(nearX, nearY) < radius + 0.17f && std::hypot(farX, farY) > radius - 0.17f) {
                    tiles[static_cast<std::size_t>(gy) * tilesX + gx].trailAndRipples |= 1u << (8 + i);
                }
            }
        }
    }

    // Koi: the fish's own box from its pose (the body and the drop shadow lie within 1.45 body lengths
    // of a point just behind the head), then the tiles that meet the body's cell or the shadow's, each
    // a rectangle along the fish widened by its largest bend and by the waves' shift of the water.
    const int koiCount = water ? std::clamp(static_cast<int>(bg.custom[0].x + 0.5f), 0,
                                            static_cast<int>(std::min<std::size_t>(input.koi.size(), 28)))
                               : 0;
    if (koiCount > 0) {
        const Vec2 res{std::max(bg.resolutionAndTex.x, 1.0f), std::max(bg.resolutionAndTex.y, 1.0f)};
        const auto [origin, span] = lake;
        for (int i = 0; i < koiCount; ++i) {
            const KoiInstanceGPU& k = input.koi[static_cast<std::size_t>(i)];
            const float b = 1.0f / std::max(k.anim.w, 0.01f);
            const float stretch = std::max(k.look.y, 1.0f);
            const Vec2 centre{k.pose.x - std::sin(k.pose.z) / (res.x / res.y) * 0.13f * b,
                              k.pose.y - std::cos(k.pose.z) / stretch * 0.13f * b};
            const Vec2 extent{1.45f * b / (res.x / res.y), 1.45f * b / stretch};
            Vec2 clipCentre{(centre.x - origin.x) / span.x * 2.0f - 1.0f,
                            (centre.y - origin.y) / span.y * 2.0f - 1.0f};
            const Vec2 clipHalf{extent.x / span.x * 2.0f, extent.y / span.y * 2.0f};
            const float cell = 1.3f * b;
            const float bendMax = std::abs(k.anim.y) * 0.075f + std::abs(k.anim.z) * 0.18f * 0.604f +
                                  std::abs(k.pose.w) * 0.32f * 0.365f;
            const float margin = kWaveShiftUv * std::max(res.x / res.y, stretch) + 0.02f * cell;
            const float sub = std::clamp(k.look.z, 0.0f, 1.0f);
            const float shift = b * (0.35f + 1.4f * sub);
            FishRect body;
            body.forward = {std::sin(k.pose.z), std::cos(k.pose.z)};
            body.right = {body.forward.y, -body.forward.x};
            body.centre = {-0.114f * cell * body.forward.x, -0.114f * cell * body.forward.y};
            body.halfAlong = 0.49f * cell + margin;
            body.halfAcross = (0.49f + bendMax) * cell + margin;
            FishRect shadow = body;
            shadow.centre = {body.centre.x + 0.18f * shift, body.centre.y - 0.34f * shift};
            const Vec2 frame{res.x / res.y, stretch};
            forTilesMeeting(clipCentre, clipHalf, flip, tilesX, tilesY, W, H,
                            [&](int gx, int gy, const TileBox& box) {
                                // The tile in the fish's frame.
                                const Vec2 uv{origin.x + (box.centre.x + 1.0f) * 0.5f * span.x,
                                              origin.y + (box.centre.y + 1.0f) * 0.5f * span.y};
                                const Vec2 centreW{(uv.x - k.pose.x) * frame.x, (uv.y - k.pose.y) * frame.y};
                                const Vec2 halfW{std::abs(box.half.x * 0.5f * span.x * frame.x),
                                                 std::abs(box.half.y * 0.5f * span.y * frame.y)};
                                if (overlaps(body, centreW, halfW) || overlaps(shadow, centreW, halfW)) {
                                    tiles[static_cast<std::size_t>(gy) * tilesX + gx].koiMask |= 1u << i;
                                }
                            });
        }
    }

    // Koi bites: the kernel draws them while it counts a fish and a bite. Each bite's ring and dark
    // spot fade below a thousandth 0.03 beyond its radius, in lake units scaled by the backdrop's aspect
    // across and by at least 1.6 down; the ripples push the lake point by less than 1/35. A count of
    // bites it can't read (one that is no number reads as 32) reaches every tile.
    const int biteCount = water && !(bg.custom[0].x + 0.5f < 1.0f) && !(bg.custom[0].y + 0.5f < 1.0f)
                              ? static_cast<int>(std::min(32.0f, bg.custom[0].y + 0.5f))
                              : 0;
    const bool unreadBites = biteCount > static_cast<int>(input.bites.size());
    std::vector<std::uint8_t> bitten(tileCount, unreadBites ? 1 : 0);
    if (biteCount > 0 && !unreadBites) {
        const auto [origin, span] = lake;
        for (int i = 0; i < biteCount; ++i) {
            const SceneFloat4& bite = input.bites[static_cast<std::size_t>(i)];
            const float age = bg.timeAndFlags.x - bite.z;
            if (!(age >= 0.0f && age <= 1.75f)) {
                continue;
            }
            const float reach = (0.006f + 0.05f * age) * (0.6f + 0.4f * std::max(bite.w, 0.0f)) + 0.03f;
            const Vec2 half{reach / texAspect + 1.0f / 35, reach / 1.6f + 1.0f / 35};
            const Vec2 clipCentre{(bite.x - origin.x) / span.x * 2.0f - 1.0f,
                                  (bite.y - origin.y) / span.y * 2.0f - 1.0f};
            const Vec2 clipHalf{std::abs(half.x / span.x * 2.0f), std::abs(half.y / span.y * 2.0f)};
            forTilesMeeting(clipCentre, clipHalf, flip, tilesX, tilesY, W, H,
                            [&](int gx, int gy, const TileBox&) {
                                bitten[static_cast<std::size_t>(gy) * tilesX + gx] = 1;
                            });
        }
    }

    // The rows wholly above the water or wholly below the sky, and of those the rows the mist's band
    // can't reach, by the kernel's own tests of a tile's span of the backdrop, with a margin for
    // rounding: a row a test leaves in doubt has both sides. The kernel's tests allow for the ripples'
    // push (under 1/35); a tile no ripple reaches shows exactly its span, and whether it shows water,
    // sky or both is told by that span alone (the other side's code would add nothing to its pixels).
    std::vector<int> rowRegion(static_cast<std::size_t>(tilesY), 0);
    std::vector<int> stillRowRegion(static_cast<std::size_t>(tilesY), 0); // for tiles without ripples
    std::vector<float> rowDepth(static_cast<std::size_t>(tilesY), 0.0f);  // the deepest water a row shows
    {
        const float bottom = lake.origin.y;
        const float span = lake.span.y;
        const float horizon = bg.timeAndFlags.z;
        const bool mist = !(bg.dynamics.y <= 0.01f);
        constexpr float kMargin = 0.001f;
        constexpr float kRipplePush = 0.035f;
        const auto sides = [&](float top, float low) {
            return !water || low >= horizon + 0.002f + kMargin ? 1
                   : top <= horizon - 0.004f - kMargin         ? 2
                                                               : 0;
        };
        for (int gy = 0; gy < tilesY; ++gy) {
            const float spanTop = bottom + span * (1.0f - kTileF * static_cast<float>(gy) / H);
            const float spanLow = bottom + span * (1.0f - (kTileF * static_cast<float>(gy) + kTileF) / H);
            const float top = spanTop + kRipplePush;
            const float low = spanLow - kRipplePush;
            const bool clear =
                !mist || low >= horizon + kMistAbove + kMargin || top <= horizon - kMistBelow - kMargin;
            const int region = sides(top, low);
            const int stillRegion = sides(spanTop, spanLow);
            rowRegion[static_cast<std::size_t>(gy)] = clear && region != 0 ? region + 2 : region;
            stillRowRegion[static_cast<std::size_t>(gy)] =
                clear && stillRegion != 0 ? stillRegion + 2 : stillRegion;
            rowDepth[static_cast<std::size_t>(gy)] =
                std::clamp((horizon - low) / std::max(horizon, 0.05f), 0.0f, 1.0f);
        }
    }
    // The columns the moon's path on the water can't reach, by the kernel's test of a tile's span of the
    // backdrop: its nearest point lies three path widths (at the row's deepest water) from the moon.
    const bool celestial = bg.dynamics.x > 0.5f;
    std::vector<float> columnDx(static_cast<std::size_t>(tilesX), 0.0f);
    {
        const float moonX = flip ? 1.0f - bg.celestial.x : bg.celestial.x;
        const float left = lake.origin.x;
        const float span = lake.span.x;
        for (int gx = 0; gx < tilesX; ++gx) {
            const float l = kTileF * static_cast<float>(gx) / W;
            const float r = (kTileF * static_cast<float>(gx) + kTileF) / W;
            const float u0 = left + span * (flip ? 1.0f - r : l);
            const float u1 = left + span * (flip ? 1.0f - l : r);
            columnDx[static_cast<std::size_t>(gx)] =
                std::max(0.0f, std::max(u0 - moonX, moonX - u1) - 0.035f) * texAspect;
        }
    }
    const auto regionOf = [&](std::size_t t) {
        const std::size_t row = t / static_cast<std::size_t>(tilesX);
        const int region = (tiles[t].trailAndRipples >> 8) != 0 ? rowRegion[row] : stillRowRegion[row];
        if (region != 2 && region != 4) {
            return region;
        }
        const float reach = 3.0f * (0.018f + 0.11f * rowDepth[row]);
        const bool dark = !celestial || columnDx[t % static_cast<std::size_t>(tilesX)] > reach + 0.001f;
        return !dark ? region : region == 2 ? 5 : 6;
    };
    tileClasses.resize(tileCount);
    std::fill(std::begin(tileClassCount), std::end(tileClassCount), 0u);
    for (std::size_t t = 0; t < tileCount; ++t) {
        const int region = regionOf(t);
        const int reach = tiles[t].listCount != 0                                                   ? 0
                          : tiles[t].koiMask != 0 || (bitten[t] != 0 && region != 1 && region != 3) ? 1
                          : tiles[t].trailAndRipples != 0                                           ? 2
                                                                                                    : 3;
        tileClasses[t] = static_cast<std::uint8_t>(region * kTileReaches + reach);
        ++tileClassCount[tileClasses[t]];
    }
    const auto programs = tileListPrograms(tileClassCount, dispatchCost);
    const auto listOffset = static_cast<std::uint32_t>(tileCount * 4);
    for (int v = 0; v < kTileListPrograms; ++v) {
        tileListStart[v] = listOffset + static_cast<std::uint32_t>(list.size());
        for (std::size_t t = 0; t < tileCount; ++t) {
            if (programs[tileClasses[t]] == v) {
                // The tile's column and row: the kernel needs no division to find its pixels.
                list.push_back(static_cast<std::uint32_t>(t % static_cast<std::size_t>(tilesX)) |
                               static_cast<std::uint32_t>(t / static_cast<std::size_t>(tilesX)) << 16);
            }
        }
        while ((listOffset + list.size() - tileListStart[v]) % kStageTilesPerGroup != 0) {
            list.push_back(kNoTile);
        }
        tileListCount[v] = listOffset + static_cast<std::uint32_t>(list.size()) - tileListStart[v];
    }
}
