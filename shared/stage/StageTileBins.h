#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The default scene's tile-list programs (see StagePipelineObject). List v holds, by v % 4, the tiles
// that some particle reaches (0), the others that a koi or a koi bite may reach (1), the others that a
// ripple or the pointer's trail may reach (2), and those nothing of the kind reaches (3); by v / 4, of
// those the tiles where the water meets the sky (0), the tiles wholly above the water (1) and those
// wholly below the sky (2) that the mist may reach, then the tiles wholly above the water (3) and those
// wholly below the sky (4) that it can't, then the tiles wholly below the sky that the moon's path on
// the water can't reach, in the mist's band (5) and outside it (6). Each program holds only the code
// its tiles can run.
inline constexpr int kTileReaches = 4;
inline constexpr int kTileListPrograms = 7 * kTileReaches;
// A tile's side in pixels: small tiles leave fewer particles, koi and ripples to each pixel's code.
inline constexpr int kStageTilePixels = 8;
// How many tiles of one list a 16 x 16 work group draws (each quarter of it one), so that a software
// renderer's dispatch keeps its size; each list is padded to a whole number of groups with kNoTile.
inline constexpr int kStageTilesPerGroup = 4;
inline constexpr std::uint32_t kNoTile = 0xffffffffu;

struct StageFrameInput;
struct BgUniforms;

// Whether the pointer's trail is on and its node `node` (0 to 5) still glows: the kernel draws only
// the nodes the tile bins list, and the bins list only those.
bool liveTrailNode(const BgUniforms& bg, int node);

// Whether tile-list program `program` holds all the code that tiles of list `tileList` can run: fewer
// things reach its tiles (by v % 4) and its region holds the other's (by v / 4).
bool tileListProgramDraws(int program, int tileList);

// Which program draws each list of tiles, from how many tiles each list holds. A dispatch costs about
// as much as dispatchCost tiles of the sky (on a software renderer it wakes every thread of the driver),
// so a list whose tiles cost less extra in another drawn list's program than their own dispatch goes to
// that program. A dispatchCost of 0 draws each list by its own program.
std::array<std::uint8_t, kTileListPrograms>
tileListPrograms(const std::uint32_t (&tileCounts)[kTileListPrograms], float dispatchCost);

// What can touch each kStageTilePixels-square tile of a frame, worked out once per frame on the CPU so that
// the default scene's kernel reads it instead of culling in every tile: the particles whose box reaches the
// tile (the water layer first, then the sky layer, each by index) as a run of a shared index list, and masks
// of the koi, trail nodes and ripples whose reach crosses it. The tests are the kernel's own.
struct StageTileBins {
    // One tile: its list's first entry (counted in words from the buffer's start), entry count, koi
    // mask, trail mask | ripple mask << 8.
    struct Tile {
        std::uint32_t listStart = 0;
        std::uint32_t listCount = 0;
        std::uint32_t koiMask = 0;
        std::uint32_t trailAndRipples = 0;
    };
    static_assert(sizeof(Tile) == 16);

    int tilesX = 0;
    int tilesY = 0;
    std::vector<Tile> tiles; // row by row, tilesX per row, top row first
    // After the tiles: particle indices, then the tile lists (each tile as column | row << 16, then
    // kNoTile up to a whole number of work groups).
    std::vector<std::uint32_t> list;
    std::vector<std::uint8_t> tileClasses; // each tile's own list, row by row as the tiles
    // Where in the buffer (in words) and how long the lists of tiles are, by tile-list program: a
    // program's list holds its own tiles and those of the lists it draws as well (tileListPrograms).
    std::uint32_t tileListStart[kTileListPrograms] = {};
    std::uint32_t tileListCount[kTileListPrograms] = {};
    // How many tiles of each list the frame has, before lists are drawn by other programs.
    std::uint32_t tileClassCount[kTileListPrograms] = {};
    // The kernel's cover fit of the backdrop for the frame: the backdrop point of scene point (0, 0),
    // then the backdrop span of the stage.
    std::array<float, 4> lakeCover{};
    // What a dispatch costs in tiles of the sky (see tileListPrograms).
    float dispatchCost = 100.0f;

    // Bins a frame drawn into a pixelWidth x pixelHeight output; the storage is reused.
    void bin(const StageFrameInput& input, int pixelWidth, int pixelHeight);

    // The buffer the kernel reads: the tiles, then the list.
    std::size_t byteSize() const { return tiles.size() * sizeof(Tile) + list.size() * sizeof(std::uint32_t); }
};
