#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "shared/stage/StageRenderer.h"
#include "shared/stage/StageTileBins.h"

namespace {

constexpr int kW = 320;
constexpr int kH = 160;

StageFrameInput frame() {
    StageFrameInput in;
    in.bg.resolutionAndTex = {kW, kH, kW, kH};
    in.bg.timeAndFlags = {10, 1, 0.5f, 0.5f};
    in.bg.pointerAndParallax = {0.5f, 0.5f, 0.5f, 0.5f};
    in.particles.resAndTime = {kW, kH, 10, 0};
    return in;
}

// A 16 x 16 pixel particle, unrotated, centred at that pixel.
ParticleInstanceGPU particleAt(double px, double py, bool onWater) {
    ParticleInstanceGPU p{};
    p.offsetAndSize = {static_cast<float>(px / kW * 2 - 1), static_cast<float>(1 - py / kH * 2), 16, 16};
    p.meta = {1, onWater ? 1.0f : 0.0f, 1, 1};
    p.phaseAndPad = {0, 1, 0, onWater ? 1.0f : 0.0f};
    return p;
}

const StageTileBins::Tile& tileAt(const StageTileBins& bins, int px, int py) {
    return bins.tiles[static_cast<std::size_t>(py / kStageTilePixels) * bins.tilesX + px / kStageTilePixels];
}

std::vector<std::uint32_t> listOf(const StageTileBins& bins, const StageTileBins::Tile& tile) {
    const std::size_t first = tile.listStart - bins.tiles.size() * 4;
    return {bins.list.begin() + static_cast<std::ptrdiff_t>(first),
            bins.list.begin() + static_cast<std::ptrdiff_t>(first + tile.listCount)};
}

// A particle reaches a tile when its box, half a pixel wider on each side, does: 8.5 pixels from the
// centre of a 16-pixel particle.
TEST(StageTileBins, ParticlesReachTheTilesTheirBoxPlusHalfAPixelReaches) {
    StageFrameInput in = frame();
    // Centres 8.25 and 8.75 pixels right of the right edge of the tile at x = 88...96.
    const std::vector<ParticleInstanceGPU> particles{particleAt(96 + 8.25, 40, false),
                                                     particleAt(96 + 8.75, 72, false)};
    in.particleInstances = particles;
    in.particles.petalTint.w = 2;
    StageTileBins bins;
    bins.bin(in, kW, kH);
    EXPECT_EQ(bins.tilesX, kW / kStageTilePixels);
    EXPECT_EQ(bins.tilesY, kH / kStageTilePixels);
    EXPECT_EQ(tileAt(bins, 88, 40).listCount, 1u) << "reached within the radius";
    EXPECT_EQ(tileAt(bins, 88, 72).listCount, 0u) << "beyond the radius";
    EXPECT_EQ(tileAt(bins, 100, 40).listCount, 1u);
    EXPECT_EQ(tileAt(bins, 100, 72).listCount, 1u);
    // A particle count past the records given, or a faded particle, bins nothing more.
    in.particles.petalTint.w = 200;
    std::vector<ParticleInstanceGPU> faded = particles;
    faded[1].meta.x = 0.004f;
    in.particleInstances = faded;
    bins.bin(in, kW, kH);
    EXPECT_EQ(tileAt(bins, 100, 72).listCount, 0u);
    EXPECT_EQ(tileAt(bins, 100, 40).listCount, 1u);
}

TEST(StageTileBins, WaterParticlesComeFirstThenSkyParticlesEachByIndex) {
    StageFrameInput in = frame();
    const std::vector<ParticleInstanceGPU> particles{particleAt(40, 40, false), particleAt(41, 40, true),
                                                     particleAt(42, 40, false), particleAt(43, 40, true)};
    in.particleInstances = particles;
    in.particles.petalTint.w = 4;
    StageTileBins bins;
    bins.bin(in, kW, kH);
    EXPECT_EQ(listOf(bins, tileAt(bins, 40, 40)), (std::vector<std::uint32_t>{1, 3, 0, 2}));
    EXPECT_EQ(tileAt(bins, 200, 120).listCount, 0u);
}

// A fish swimming to the right: the tiles along its body and shadow are binned, those of its square
// reach above and below it are not.
TEST(StageTileBins, KoiReachTheTilesAlongTheirBodyAndShadow) {
    StageFrameInput in = frame();
    in.bg.custom[0].x = 1;
    KoiInstanceGPU fish{};
    const float b = 0.1f;
    fish.pose = {0.52f, 0.3f, static_cast<float>(M_PI / 2), 0};
    fish.anim = {0, 0.4f, 0, 1 / b};
    fish.look = {1, 1, 0, 0};
    const std::vector<KoiInstanceGPU> koi{fish};
    in.koi = koi;
    StageTileBins bins;
    bins.bin(in, kW, kH);
    // Lake point to output pixel (the cover fit of a backdrop of the screen's own shape).
    const auto pixel = [](double u, double v) {
        return std::pair<int, int>{static_cast<int>(((u - 0.5) / 0.992 + 0.5) * kW),
                                   static_cast<int>((1 - ((v - 0.5) / 0.992 + 0.5)) * kH)};
    };
    const auto koiAt = [&](double u, double v) {
        const auto [x, y] = pixel(u, v);
        return tileAt(bins, x, y).koiMask;
    };
    EXPECT_EQ(koiAt(0.52, 0.3), 1u) << "the head";
    EXPECT_EQ(koiAt(0.52 - 0.5 * 1.3 * b / 2, 0.3), 1u) << "the tail";
    EXPECT_EQ(koiAt(0.52, 0.3 - 0.07), 1u) << "the side";
    EXPECT_EQ(koiAt(0.52, 0.3 + 0.12), 0u) << "within the square reach, above the body";
    EXPECT_EQ(koiAt(0.52, 0.3 - 0.14), 0u) << "within the square reach, below the shadow";
    // Without water there are no koi.
    in.bg.timeAndFlags.y = 0;
    bins.bin(in, kW, kH);
    EXPECT_EQ(koiAt(0.52, 0.3), 0u);
}

// Ripples bin the tiles their ring crosses: not the tiles well inside or outside it.
TEST(StageTileBins, RipplesReachTheTilesTheirRingCrosses) {
    StageFrameInput in = frame();
    in.bg.glowColor.w = 1;
    in.bg.ripples[0] = {0.5f, 0.5f, 7.0f, 1.0f}; // 3 s old on water: radius 0.465 of the height
    StageTileBins bins;
    bins.bin(in, kW, kH);
    const auto ringAt = [&](double x, double y) {
        return (tileAt(bins, static_cast<int>(x * kW), static_cast<int>((1 - y) * kH)).trailAndRipples >> 8) &
               1u;
    };
    EXPECT_EQ(ringAt(0.5, 0.5 + 0.465), 1u);
    EXPECT_EQ(ringAt(0.5, 0.5), 0u) << "the centre, 0.465 inside the front";
    in.bg.ripples[0].z = 11.0f; // started in the future
    bins.bin(in, kW, kH);
    EXPECT_EQ(ringAt(0.5, 0.5 + 0.465), 0u);
}

// A koi bite puts the water tiles its ring can reach with the koi's tiles and leaves the far water
// bare; a bite count past the records given reaches all the water, and an old bite none.
TEST(StageTileBins, BitesReachTheWaterAroundThem) {
    StageFrameInput in = frame();
    in.bg.custom[0] = {1, 1, 0, 0};
    std::vector<SceneFloat4> bites = {{0.3f, 0.2f, 9.0f, 1.0f}}; // 1 s old
    in.bites = bites;
    StageTileBins bins;
    const auto reachAt = [&](double u, double v) {
        const int x = static_cast<int>(((u - 0.5) / 0.992 + 0.5) * kW);
        const int y = static_cast<int>((1 - ((v - 0.5) / 0.992 + 0.5)) * kH);
        return bins.tileClasses[static_cast<std::size_t>(y / kStageTilePixels) * bins.tilesX +
                                x / kStageTilePixels] %
               kTileReaches;
    };
    bins.bin(in, kW, kH);
    EXPECT_EQ(reachAt(0.3, 0.2), 1) << "the bite";
    EXPECT_EQ(reachAt(0.3, 0.2 - 0.035), 1) << "its ring below it, 0.056 of its scaled radius";
    EXPECT_EQ(reachAt(0.8, 0.1), 3) << "far water";
    in.bg.custom[0].y = 2;
    bins.bin(in, kW, kH);
    EXPECT_EQ(reachAt(0.8, 0.1), 1) << "a bite it can't read";
    in.bg.custom[0].y = 1;
    bites[0].z = 8.0f; // 2 s old: gone
    bins.bin(in, kW, kH);
    EXPECT_EQ(reachAt(0.3, 0.2), 3);
}

// A program draws the tiles of a list when fewer things reach its own tiles and its region holds the
// list's: the program of the tiles where the water meets the sky with particles draws every list.
TEST(StageTileBins, AProgramDrawsTheListsWhoseCodeItHolds) {
    struct Case {
        int program, list;
        bool draws;
        const char* why;
    };
    const Case cases[] = {
        {0, 27, true, "the most code draws the least"},
        {9, 9, true, "a program draws its own list"},
        {3, 2, false, "a bare program draws no tile a ripple reaches"},
        {2, 1, false, "a program without the koi draws no tile a fish reaches"},
        {1, 2, true, "the koi's program draws a tile a ripple reaches"},
        {1, 0, false, "a lean program draws no tile a particle reaches"},
        {12, 4, false, "the sky without the mist's band draws no tile in it"},
        {4, 12, true, "the sky in the mist's band draws the sky outside it"},
        {8, 20, true, "the water in the mist's band and the moon's path draws the mist's band alone"},
        {8, 24, true, "the water in the mist's band and the moon's path draws the water outside both"},
        {16, 20, false, "the moon's path does not hold the mist's band"},
        {20, 16, false, "the mist's band does not hold the moon's path"},
        {4, 8, false, "the sky does not hold the water"},
        {8, 4, false, "the water does not hold the sky"},
        {-1, 0, false, "no program"},
        {0, kTileListPrograms, false, "no list"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tileListProgramDraws(c.program, c.list), c.draws)
            << c.program << " draws " << c.list << ": " << c.why;
    }
}

// Lists of a few tiles are drawn by a drawn program that holds their code, large lists by their own,
// and a dispatch cost of 0 keeps every list to its own program. The counts are of 16 x 16 pixels.
TEST(StageTileBins, AFewTilesAreDrawnByAnotherDrawnListsProgram) {
    constexpr std::uint32_t k = (16 / kStageTilePixels) * (16 / kStageTilePixels);
    std::uint32_t counts[kTileListPrograms] = {};
    counts[15] = 2000 * k; // the bare sky
    counts[7] = 1500 * k;  // the bare sky in the mist's band
    counts[14] = 3 * k;    // a ripple in the sky
    counts[27] = 900 * k;  // the bare water
    counts[24] = 400 * k;  // petals, some with fish, on the water
    counts[26] = 5 * k;    // a ripple on the water
    const auto programs = tileListPrograms(counts, 100);
    EXPECT_EQ(programs[15], 15);
    EXPECT_EQ(programs[7], 7);
    EXPECT_EQ(programs[27], 27);
    EXPECT_EQ(programs[24], 24);
    EXPECT_EQ(programs[14], 14) << "no other drawn program holds a ripple in the sky";
    EXPECT_EQ(programs[26], 24);
    for (int v = 0; v < kTileListPrograms; ++v) {
        EXPECT_TRUE(tileListProgramDraws(programs[v], v)) << v;
        EXPECT_EQ(programs[programs[v]], programs[v]) << "a program that draws other lists draws its own";
        EXPECT_EQ(tileListPrograms(counts, 0)[v], v);
    }
}

// Every tile is listed once, by a program that can draw it, each list padded with no tile to whole
// work groups; a small frame needs fewer dispatches than it has lists.
// Where the water meets the sky a tile draws the code of both. A tile no ripple reaches shows its own
// span of the backdrop, so only the rows that hold the horizon draw both; a ripple pushes the picture
// by up to 1/35 of the lake, so its tiles draw both in the rows beside them as well.
TEST(StageTileBins, OnlyTheHorizonsRowsDrawBothSidesUnlessARippleMayPushAcrossIt) {
    constexpr int kTall = 640;
    StageFrameInput in = frame();
    in.bg.resolutionAndTex = {kW, kTall, kW, kTall};
    in.particles.resAndTime = {kW, kTall, 10, 0};
    // Half a second old at the left edge, level with the horizon: its ring reaches the left half.
    in.bg.glowColor.w = 1;
    in.bg.ripples[0] = {0.05f, 0.5f, 9.5f, 1.0f};
    StageTileBins bins;
    bins.bin(in, kW, kTall);
    const auto rowsWithBoth = [&](int px) {
        std::vector<int> rows;
        for (int gy = 0; gy < bins.tilesY; ++gy) {
            const std::size_t t = static_cast<std::size_t>(gy) * bins.tilesX + px / kStageTilePixels;
            if (bins.tileClasses[t] / kTileReaches == 0) {
                rows.push_back(gy);
            }
        }
        return rows;
    };
    // The horizon (lake v 0.5) lies on the edge between rows 39 and 40.
    EXPECT_EQ(rowsWithBoth(kW - 8), (std::vector<int>{39, 40})) << "a column no ripple reaches";
    const std::vector<int> rippled = rowsWithBoth(8);
    ASSERT_FALSE(rippled.empty());
    // The push and the tests' own margins come to 24 or more pixels either side of the horizon.
    EXPECT_EQ(rippled, (std::vector<int>{36, 37, 38, 39, 40, 41, 42, 43}));
}

TEST(StageTileBins, EveryTileIsListedOnceByAProgramThatDrawsIt) {
    StageFrameInput in = frame();
    std::vector<ParticleInstanceGPU> particles = {particleAt(40, 40, false), particleAt(200, 130, true)};
    in.particleInstances = particles;
    in.particles.petalTint.w = 2;
    in.bg.glowColor.w = 1;
    in.bg.ripples[0] = {0.5f, 0.5f, 9.0f, 1.0f};
    in.bg.dynamics = {1, 0.5f, 0, 0}; // the moon and the mist
    in.bg.celestial = {0.3f, 0.8f, 0, 0};
    for (const float dispatchCost : {0.0f, 100.0f}) {
        StageTileBins bins;
        bins.dispatchCost = dispatchCost;
        bins.bin(in, kW, kH);
        std::vector<int> listed(bins.tiles.size(), 0);
        int lists = 0, classes = 0;
        for (int v = 0; v < kTileListPrograms; ++v) {
            lists += bins.tileListCount[v] > 0 ? 1 : 0;
            classes += bins.tileClassCount[v] > 0 ? 1 : 0;
            const std::size_t first = bins.tileListStart[v] - bins.tiles.size() * 4;
            EXPECT_EQ(bins.tileListCount[v] % kStageTilesPerGroup, 0u) << "list " << v;
            const std::size_t end = first + bins.tileListCount[v];
            EXPECT_TRUE(bins.tileListCount[v] == 0 || bins.list[end - kStageTilesPerGroup] != kNoTile)
                << "list " << v << " pads no more than a group's tiles";
            for (std::size_t i = first; i < end; ++i) {
                if (bins.list[i] == kNoTile) {
                    EXPECT_GE(i + kStageTilesPerGroup, end) << "list " << v << " pads only its end";
                    continue;
                }
                const std::size_t t =
                    (bins.list[i] >> 16) * static_cast<std::size_t>(bins.tilesX) + (bins.list[i] & 0xffffu);
                ASSERT_LT(t, listed.size());
                ++listed[t];
                EXPECT_TRUE(tileListProgramDraws(v, bins.tileClasses[t])) << "tile " << t << " in list " << v;
            }
        }
        EXPECT_EQ(std::count(listed.begin(), listed.end(), 1), static_cast<std::ptrdiff_t>(listed.size()));
        EXPECT_GE(classes, 6);
        if (dispatchCost == 0) {
            EXPECT_EQ(lists, classes);
        } else {
            EXPECT_LT(lists, classes);
        }
    }
}

} // namespace

// A pipeline asked for sets by frames of every mix of blocks, as an engine left running all day sees
// them, has asked for no more than its bound: the first frames' sets (each with its twin that differs
// by the rain alone), none twice, and none for the mixes after them.
TEST(StageTileBins, APipelineAsksForABoundedNumberOfTileProgramSets) {
    StagePipelineObject pipeline;
    std::vector<std::uint32_t> asked;
    pipeline.requestTileSet = [&](const StagePipelineObject&, std::uint32_t leftOut,
                                  const StageTextureBindings&) { asked.push_back(leftOut); };
    for (std::uint32_t unused = kTileSetKinds; unused-- > 0;) {
        EXPECT_EQ(pipeline.tilePrograms(unused), nullptr);
    }
    ASSERT_EQ(asked.size(), static_cast<std::size_t>(kMaxTileSetsPerPipeline));
    for (std::size_t i = 0; i < asked.size(); i += 2) {
        const std::uint32_t unused = kTileSetKinds - 1 - static_cast<std::uint32_t>(i);
        EXPECT_EQ(asked[i], unused);
        EXPECT_EQ(asked[i + 1], unused ^ kRainBlock);
    }
    // The mixes asked for before are not asked for again.
    pipeline.tilePrograms(kTileSetKinds - 1);
    EXPECT_EQ(asked.size(), static_cast<std::size_t>(kMaxTileSetsPerPipeline));
}

// Every frame's tile buffer is of one kind, whatever its bins hold: a software rasterizer that builds a
// program's code for each kind of buffer size its buffer textures read would otherwise build it anew
// mid-scene, and a trial with a few tiles would build code no frame runs.
TEST(StageTileBins, TileBuffersAreOfOneSizeKindThatHoldsTheirBins) {
    const std::size_t kind = stagegl::tileBufferBytes(0);
    for (const std::size_t used :
         {std::size_t{0}, std::size_t{1}, std::size_t{32}, std::size_t{144}, std::size_t{65520},
          std::size_t{65536}, std::size_t{65537}, std::size_t{1} << 20, (std::size_t{1} << 20) + 4,
          std::size_t{3'000'000}}) {
        SCOPED_TRACE(used);
        const std::size_t bytes = stagegl::tileBufferBytes(used);
        EXPECT_GE(bytes, used);
        EXPECT_FALSE(std::has_single_bit(bytes));
        EXPECT_EQ((bytes >> 8) & 0xff, (kind >> 8) & 0xff);
        // Whole texels of both buffer textures over it (R32UI and RGBA32UI).
        EXPECT_EQ(bytes % 16, 0u);
        // Not much more than the bins need.
        EXPECT_LE(bytes, used + 65536 + 16);
    }
}
