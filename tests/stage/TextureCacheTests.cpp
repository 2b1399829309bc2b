#include <gtest/gtest.h>

#include <QImage>
#include <QImageWriter>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>

#include "StageTestSupport.h"
#include "shared/stage/AstcEncoder.h"
#include "shared/stage/TextureCache.h"

using namespace stagetest;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(TextureCacheNaming, NamesAreTheFnv1aOfTheSourceIdentity) {
    EXPECT_EQ(TextureCache::fnv1a64(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(TextureCache::fnv1a64("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(TextureCache::fnv1a64("foobar"), 0x85944171f73967e8ull);

    const fs::path dir = scratchFolder("naming") / "theme-a";
    fs::create_directories(dir);
    const fs::path image = writeFile(dir / "bg.png", "12345");
    fs::last_write_time(image, fs::file_time_type::clock::now()); // fresh time
    struct stat st {};
    ASSERT_EQ(::stat(image.c_str(), &st), 0);
    const std::string identity = "theme-a/bg.png|5|" + std::to_string(st.st_mtim.tv_sec) + "|2560";
    EXPECT_EQ(TextureCache::sourceIdentity(image, 2560), identity);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(TextureCache::fnv1a64(identity)));
    EXPECT_EQ(TextureCache::cacheFileName(image, 2560), std::string(hex) + ".astc");
    EXPECT_NE(TextureCache::cacheFileName(image, 3840), TextureCache::cacheFileName(image, 2560));
    EXPECT_EQ(TextureCache::sourceIdentity(dir / "missing.png", 0), "theme-a/missing.png|0|0|0");
}

TEST(TextureCacheFiles, HeadersAndLengthsAreChecked) {
    const std::string header = TextureCache::astcHeader(9, 5); // 3 x 2 blocks
    const std::string blocks(3 * 2 * 16, 'x');
    EXPECT_TRUE(TextureCache::parseAstcFile(bytesOf(header + blocks)));
    EXPECT_TRUE(TextureCache::parseAstcFile(bytesOf(header + blocks + std::string(4096, 'z'))));
    EXPECT_FALSE(TextureCache::parseAstcFile(bytesOf(header + blocks + std::string(4097, 'z'))));
    EXPECT_FALSE(TextureCache::parseAstcFile(bytesOf(header + blocks.substr(1))));
    auto changed = [&](int at, char value) {
        std::string h = header;
        h[at] = value;
        return TextureCache::parseAstcFile(bytesOf(h + blocks)).has_value();
    };
    EXPECT_FALSE(changed(0, 0x14)); // magic
    EXPECT_FALSE(changed(4, 6));    // 6x4 blocks
    EXPECT_FALSE(changed(6, 2));    // block depth
    EXPECT_FALSE(changed(13, 2));   // depth 2
    EXPECT_FALSE(changed(7, 0));    // width 0 (9 -> 0)
    const auto parsed = TextureCache::parseAstcFile(bytesOf(header + blocks));
    EXPECT_EQ(parsed->width, 9);
    EXPECT_EQ(parsed->height, 5);
    EXPECT_EQ(parsed->blocks.size(), blocks.size());
    EXPECT_FALSE(TextureCache::parseAstcFile(
        bytesOf(TextureCache::astcHeader(16385, 4) + std::string(4097 * 16, 'x'))));
}

// The smaller levels follow the picture in one file, each with the header of its size.
TEST(TextureCacheFiles, LowerLevelsFollowThePictureInOneFile) {
    // 9 x 5 has levels 9x5, 4x2, 2x1, 1x1: 3x2 blocks, then one block each.
    const std::string first = TextureCache::astcHeader(9, 5) + std::string(3 * 2 * 16, 'a');
    const std::string lower[3] = {TextureCache::astcHeader(4, 2) + std::string(16, 'b'),
                                  TextureCache::astcHeader(2, 1) + std::string(16, 'c'),
                                  TextureCache::astcHeader(1, 1) + std::string(16, 'd')};
    const std::string all = first + lower[0] + lower[1] + lower[2];
    EXPECT_EQ(TextureCache::mipLevelCount(9, 5), 4);
    const auto parsed = TextureCache::parseAstcFile(bytesOf(all));
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->hasAllLevels());
    ASSERT_EQ(parsed->lowerLevels.size(), 3u);
    EXPECT_EQ(parsed->lowerLevels[2][0], 'd');
    EXPECT_EQ(parsed->blocks.size(), 96u);

    struct Case {
        std::string file;
        bool valid;
        std::size_t lowerLevels;
    };
    const Case cases[] = {
        {first + lower[0], true, 1},             // the chain may end early
        {all + std::string(4096, 'z'), true, 3}, // trailing bytes after every level
        {all + std::string(4097, 'z'), false, 0},
        {first + lower[1] + lower[2], true, 0},                // a level of the wrong size ends the chain
        {first + lower[0] + lower[1].substr(0, 20), true, 1},  // a level cut short is not taken
        {first + std::string(5000, 'z') + lower[0], false, 0}, // levels do not hide more than 4096 bytes
    };
    for (const Case& c : cases) {
        const auto p = TextureCache::parseAstcFile(bytesOf(c.file));
        EXPECT_EQ(p.has_value(), c.valid) << c.file.size();
        if (p && c.valid) {
            EXPECT_EQ(p->lowerLevels.size(), c.lowerLevels) << c.file.size();
            EXPECT_FALSE(p->hasAllLevels() && c.lowerLevels < 3);
        }
    }

    // The reader's length check before it reads the blocks takes the levels into account too.
    const fs::path dir = scratchFolder("levels");
    EXPECT_TRUE(TextureCache::readCacheFile(writeFile(dir / "all.astc", all + std::string(4096, 'z'))));
    EXPECT_FALSE(TextureCache::readCacheFile(writeFile(dir / "long.astc", all + std::string(4097, 'z'))));
}

TEST(TextureCachePrune, DeletesOldestFirstByCountAndBySize) {
    const fs::path dir = scratchFolder("prune");
    const auto now = fs::file_time_type::clock::now();
    auto make = [&](const std::string& name, std::size_t bytes, int ageSeconds) {
        const fs::path f = dir / name;
        std::ofstream(f, std::ios::binary) << std::string(bytes, 'a');
        fs::last_write_time(f, now - std::chrono::seconds(ageSeconds));
        return f;
    };
    const std::size_t MiB = 1 << 20;
    for (int i = 0; i < 49; ++i) {
        make("file" + std::to_string(i) + ".astc", 1024, 1000 - i); // file0 is the oldest
    }
    const fs::path hidden = make(".hidden.astc", 1, 5000);
    const fs::path other = make("notes.txt", 1, 5000);
    const fs::path temp = make("abc.astc.tmp.1234", 1, 5000);
    TextureCache::pruneTextureCache(dir, 48, 320 * MiB);
    EXPECT_FALSE(fs::exists(dir / "file0.astc"));
    EXPECT_TRUE(fs::exists(dir / "file1.astc"));
    EXPECT_TRUE(fs::exists(hidden) && fs::exists(other) && fs::exists(temp));

    // By size: 4 files of 1 KiB against a limit of 2.5 KiB leave the two newest.
    const fs::path small = scratchFolder("prune-size");
    for (int i = 0; i < 4; ++i) {
        const fs::path f = small / ("s" + std::to_string(i) + ".ASTC");
        std::ofstream(f, std::ios::binary) << std::string(1024, 'a');
        fs::last_write_time(f, now - std::chrono::seconds(100 - i));
    }
    TextureCache::pruneTextureCache(small, 48, 2560);
    EXPECT_FALSE(fs::exists(small / "s0.ASTC"));
    EXPECT_FALSE(fs::exists(small / "s1.ASTC"));
    EXPECT_TRUE(fs::exists(small / "s2.ASTC"));
    EXPECT_TRUE(fs::exists(small / "s3.ASTC"));
}

std::vector<std::uint8_t> solidRows(int width, int height, std::uint32_t rgba) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint8_t>(rgba >> (8 * (i % 4)));
    }
    return pixels;
}

// A picture taller than a strip is encoded strip by strip, each strip's blocks in their place: the
// solid colours encode as the same constant blocks a lone 4 x 4 block of that colour gives.
TEST(TextureCacheEncode, StripsLandWhereTheirRowsAre) {
    const int width = 8, height = 2 * kAstcStripRows + 8, redRows = kAstcStripRows + 36;
    std::vector<std::uint8_t> pixels = solidRows(width, redRows, 0xff0000ff);
    const std::vector<std::uint8_t> blue = solidRows(width, height - redRows, 0xffff0000);
    pixels.insert(pixels.end(), blue.begin(), blue.end());
    const std::optional<std::string> redBlock = encodeAstc4x4(solidRows(4, 4, 0xff0000ff).data(), 4, 4);
    const std::optional<std::string> blueBlock = encodeAstc4x4(solidRows(4, 4, 0xffff0000).data(), 4, 4);
    ASSERT_TRUE(redBlock && blueBlock);
    ASSERT_NE(*redBlock, *blueBlock);

    int asked = 0;
    const std::optional<std::string> blocks = encodeAstc4x4(pixels.data(), width, height, [&] {
        ++asked;
        return true;
    });
    ASSERT_TRUE(blocks);
    EXPECT_EQ(asked, 3);
    ASSERT_EQ(blocks->size(), static_cast<std::size_t>(height / 4) * 2 * 16);
    for (int row = 0; row < height / 4; ++row) {
        for (int column = 0; column < 2; ++column) {
            EXPECT_EQ(blocks->substr((row * 2 + column) * 16, 16), row * 4 < redRows ? *redBlock : *blueBlock)
                << "block row " << row;
        }
    }
    // Told to stop before the second strip, it gives none.
    asked = 0;
    EXPECT_FALSE(encodeAstc4x4(pixels.data(), width, height, [&] { return ++asked < 2; }));
    EXPECT_EQ(asked, 2);
}

// Ending the queue while an encode runs: the encode stops at its next strip instead of finishing,
// the queued jobs never run and no cache file (nor a part of one) is left.
TEST(TextureCacheEncode, EndingTheQueueStopsTheRunningEncodeAndDropsQueuedJobs) {
    const fs::path dir = scratchFolder("queue-end");
    const fs::path cacheFile = dir / "picture.astc";
    const int side = 8 * kAstcStripRows;
    auto pixels = std::make_shared<const std::vector<std::uint8_t>>(solidRows(side, side, 0xff3080c0));

    std::mutex mutex;
    std::condition_variable_any changed;
    bool reached = false;
    std::atomic<int> strips{0};
    std::atomic<bool> encodeGaveNone{false};
    std::atomic<bool> queuedJobRan{false};
    auto queue = std::make_unique<TextureCacheQueue>();
    queue->post([&, pixels, cacheFile](const std::stop_token& stop) {
        const std::optional<std::string> file = astcCacheFile(pixels->data(), side, side, [&] {
            if (++strips == 2) {
                // Held inside the encode, after its first strip, until the queue is told to end.
                std::unique_lock lock(mutex);
                reached = true;
                changed.notify_all();
                changed.wait(lock, stop, [] { return false; });
            }
            return !stop.stop_requested();
        });
        encodeGaveNone = !file;
        if (file && !stop.stop_requested()) {
            TextureCache::writeAtomically(cacheFile, *file);
        }
    });
    queue->post([&](const std::stop_token&) { queuedJobRan = true; });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return reached; });
    }
    queue.reset();

    EXPECT_EQ(strips.load(), 2) << "the encode went on after the queue was told to end";
    EXPECT_TRUE(encodeGaveNone.load());
    EXPECT_FALSE(queuedJobRan.load());
    EXPECT_TRUE(fs::is_empty(dir)) << "a cache file or a part of one was left";
}

class TextureLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = scratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        gpu().textureCacheFolderOverride = dir / "cache";
    }
    void TearDown() override {
        gpu().waitForBackgroundWork();
        gpu().textureCacheFolderOverride.clear();
        gpu().compressedTexturesEnabled = true;
    }
    fs::path picture(const std::string& name, int w, int h, QRgb colour = qRgb(200, 40, 90)) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        const fs::path file = dir / name;
        EXPECT_TRUE(image.save(QString::fromStdString(file.string())));
        return file;
    }
    fs::path dir;
};

TEST_F(TextureLoadTest, DownscalesToTheLongerSideAndRefusesHugeSides) {
    gpu().compressedTexturesEnabled = false;
    const fs::path wide = picture("wide.png", 5000, 3000);
    struct Case {
        int maxDim, width, height;
    };
    for (const Case& c : {Case{2560, 2560, 1536}, Case{0, 5000, 3000}, Case{6000, 5000, 3000}}) {
        StageTexture t = gpu().loadTexture(wide, c.maxDim);
        ASSERT_NE(t, nullptr) << c.maxDim;
        EXPECT_EQ(t->width, c.width) << c.maxDim;
        EXPECT_EQ(t->height, c.height) << c.maxDim;
    }
    const fs::path strip = picture("strip.png", 17000, 100);
    EXPECT_EQ(gpu().loadTexture(strip, 0), nullptr);
    StageTexture scaled = gpu().loadTexture(strip, 4096);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->width, 4096);
    EXPECT_EQ(gpu().loadTexture(dir / "absent.png", 0), nullptr);
    EXPECT_EQ(gpu().loadTexture(writeFile(dir / "junk.png", "not a picture"), 0), nullptr);
}

TEST_F(TextureLoadTest, OrientationIsAppliedAtEverySize) {
    gpu().compressedTexturesEnabled = false;
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 255));
    QImageWriter writer(QString::fromStdString((dir / "turned.jpg").string()), "jpeg");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(image));
    for (int maxDim : {0, 10}) {
        StageTexture t = gpu().loadTexture(dir / "turned.jpg", maxDim);
        ASSERT_NE(t, nullptr);
        EXPECT_LT(t->width, t->height) << maxDim; // turned upright: 20 x 40 (or 5 x 10)
    }
}

// A phone's HEIF photo loads upright at every size and draws its colours: its left half red, turned
// clockwise on top; the blue top right goes to the bottom right, the green to the bottom left.
TEST_F(TextureLoadTest, AHeifPhotoLoadsUprightAndDrawsItsColours) {
    gpu().compressedTexturesEnabled = false;
    const fs::path photo =
        fs::path(NIMBREL_SOURCE_DIR) / "tests" / "platform" / "photos" / "three-colours-turned.heic";
    StageTexture small = gpu().loadTexture(photo, 16);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->width, 8);
    EXPECT_EQ(small->height, 16);
    StageTexture full = gpu().loadTexture(photo, 0);
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(full->width, 32);
    ASSERT_EQ(full->height, 64);

    StagePipeline copy = gpu().compileSceneShader(writeFile(
        dir / "copy.fx", "vec3 evalCustomScene(vec2 baseUv, vec2 fxVUv) { return sampleBg(baseUv); }\n"));
    ASSERT_NE(copy, nullptr);
    ThemeGPUAssets assets = blackAssets(copy);
    assets.bgTexture = full;
    StageRenderer renderer(gpu());
    renderer.setAssets(assets);
    StageFrameInput in;
    in.bg.resolutionAndTex = {32, 64, 32, 64};
    in.bg.timeAndFlags = {1, 0, 0.5f, 0.5f};
    in.bg.pointerAndParallax = {0.5f, 0.5f, 0.5f, 0.5f};
    ASSERT_TRUE(renderer.encodeFrame(in, 32, 64));
    const QImage drawn = renderer.readPixels();
    const auto isNear = [](QRgb shown, QRgb expected) {
        return std::abs(qRed(shown) - qRed(expected)) <= 24 &&
               std::abs(qGreen(shown) - qGreen(expected)) <= 24 &&
               std::abs(qBlue(shown) - qBlue(expected)) <= 24;
    };
    EXPECT_TRUE(isNear(drawn.pixel(16, 12), qRgb(220, 30, 30))) << std::hex << drawn.pixel(16, 12);
    EXPECT_TRUE(isNear(drawn.pixel(26, 54), qRgb(30, 40, 220))) << std::hex << drawn.pixel(26, 54);
    EXPECT_TRUE(isNear(drawn.pixel(6, 54), qRgb(30, 200, 40))) << std::hex << drawn.pixel(6, 54);
}

TEST_F(TextureLoadTest, CompressedCacheIsWrittenInTheBackgroundAndReadOnTheNextLoad) {
    if (!gpu().supportsASTC()) {
        GTEST_SKIP() << "this GL driver offers no ASTC textures";
    }
    const fs::path image = picture("bg.png", 64, 40);
    StageTexture first = gpu().loadTexture(image, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->compressed);
    gpu().waitForBackgroundWork();
    const fs::path cached = dir / "cache" / TextureCache::cacheFileName(image, 0);
    ASSERT_TRUE(fs::exists(cached));
    EXPECT_EQ(fs::status(cached).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // 64 x 40 and its six smaller levels down to 1 x 1, each a header and its blocks.
    EXPECT_EQ(fs::file_size(cached), 7 * 16u + 16 * (16 * 10 + 8 * 5 + 4 * 3 + 2 * 2 + 1 + 1 + 1));
    StageTexture second = gpu().loadTexture(image, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->compressed);
    EXPECT_EQ(second->width, 64);
    EXPECT_EQ(second->height, 40);

    // The compressed texture draws the picture's colour.
    StagePipeline copy = gpu().compileSceneShader(writeFile(
        dir / "copy.fx", "vec3 evalCustomScene(vec2 baseUv, vec2 fxVUv) { return sampleBg(baseUv); }\n"));
    ASSERT_NE(copy, nullptr);
    ThemeGPUAssets assets = blackAssets(copy);
    assets.bgTexture = second;
    StageRenderer renderer(gpu());
    renderer.setAssets(assets);
    StageFrameInput in;
    in.bg.resolutionAndTex = {32, 20, 64, 40};
    in.bg.timeAndFlags = {1, 0, 0.5f, 0.5f};
    in.bg.pointerAndParallax = {0.5f, 0.5f, 0.5f, 0.5f};
    ASSERT_TRUE(renderer.encodeFrame(in, 32, 20));
    const QRgb p = renderer.readPixels().pixel(16, 10);
    EXPECT_NEAR(qRed(p), 200, 4);
    EXPECT_NEAR(qGreen(p), 40, 4);
    EXPECT_NEAR(qBlue(p), 90, 4);

    // A damaged cache file is deleted and the picture decoded and encoded again.
    std::ofstream(cached, std::ios::binary | std::ios::trunc) << "garbage that is no astc file at all";
    StageTexture third = gpu().loadTexture(image, 0);
    ASSERT_NE(third, nullptr);
    EXPECT_FALSE(third->compressed);
    gpu().waitForBackgroundWork();
    EXPECT_TRUE(TextureCache::parseAstcFile([&] {
        std::ifstream in(cached, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }()));
}

// A compressed picture drawn smaller than its size is filtered: the cache file holds its mip levels and
// the texture samples them. A file of an earlier version, without them, is encoded again once.
TEST_F(TextureLoadTest, CompressedTexturesCarryTheirMipLevels) {
    if (!gpu().supportsASTC()) {
        GTEST_SKIP() << "this GL driver offers no ASTC textures";
    }
    QImage checker(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            checker.setPixel(x, y, (x + y) % 2 == 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    }
    const fs::path image = dir / "checker.png";
    ASSERT_TRUE(checker.save(QString::fromStdString(image.string())));
    ASSERT_NE(gpu().loadTexture(image, 0), nullptr);
    gpu().waitForBackgroundWork();
    const fs::path cached = dir / "cache" / TextureCache::cacheFileName(image, 0);
    const auto fullSize = fs::file_size(cached);

    // Each output pixel samples the texel centre below it at level 4 (4 x 4 texels of level 0 each).
    StagePipeline lod = gpu().compileSceneShader(writeFile(dir / "lod.glsl", R"(#version 430
layout(rgba8, binding = 0) writeonly uniform image2D outTex;
layout(binding = 1) uniform sampler2D bgTex;
void render_stage_kernel() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (p.x < 64 && p.y < 64) {
        imageStore(outTex, p, vec4(textureLod(bgTex, (vec2(p) + 0.5) / 64.0, 4.0).rgb, 1.0));
    }
}
)"));
    ASSERT_NE(lod, nullptr);
    auto greyAtLevel4 = [&](const StageTexture& texture) {
        ThemeGPUAssets assets = blackAssets(lod);
        assets.bgTexture = texture;
        StageRenderer renderer(gpu());
        renderer.setAssets(assets);
        StageFrameInput in;
        in.bg.resolutionAndTex = {64, 64, 64, 64};
        EXPECT_TRUE(renderer.encodeFrame(in, 64, 64));
        const QImage out = renderer.readPixels();
        int worst = 0;
        for (const QPoint p : {QPoint(5, 7), QPoint(20, 20), QPoint(33, 50), QPoint(60, 2)}) {
            worst = std::max(worst, std::abs(qGreen(out.pixel(p)) - 128));
        }
        return worst;
    };
    StageTexture compressed = gpu().loadTexture(image, 0);
    ASSERT_NE(compressed, nullptr);
    ASSERT_TRUE(compressed->compressed);
    EXPECT_LT(greyAtLevel4(compressed), 24);

    // The same file cut after its first level: read as stale, the picture is decoded and encoded again.
    fs::resize_file(cached, 16 + 16 * 16 * 16);
    StageTexture again = gpu().loadTexture(image, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->compressed);
    gpu().waitForBackgroundWork();
    EXPECT_EQ(fs::file_size(cached), fullSize);

    // With mip levels off the same file gives the full-size level only: the checker's own texels.
    gpu().mipmapsEnabled = false;
    StageTexture single = gpu().loadTexture(image, 0);
    gpu().mipmapsEnabled = true;
    ASSERT_NE(single, nullptr);
    EXPECT_TRUE(single->compressed);
    EXPECT_GT(greyAtLevel4(single), 100);
}

} // namespace

namespace {

TEST_F(TextureLoadTest, CacheEntriesThatAreNoPlainFilesAreNeverRead) {
    if (!gpu().supportsASTC()) {
        GTEST_SKIP() << "this GL driver offers no ASTC textures";
    }
    const fs::path image = picture("bg.png", 64, 40);
    fs::create_directories(dir / "cache");
    const fs::path cached = dir / "cache" / TextureCache::cacheFileName(image, 0);
    const std::string valid = TextureCache::astcHeader(64, 40) + std::string(16 * 10 * 16, '\0');

    // A pipe would block the read; a link would make the cache read a file outside it.
    const fs::path elsewhere = writeFile(dir / "elsewhere.astc", valid);
    const std::function<void()> entries[] = {
        [&] { ASSERT_EQ(::mkfifo(cached.c_str(), 0600), 0); },
        [&] { fs::create_symlink(elsewhere, cached); },
    };
    for (const auto& makeEntry : entries) {
        makeEntry();
        StageTexture t = gpu().loadTexture(image, 0);
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(t->compressed);
        gpu().waitForBackgroundWork();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cached)));
        fs::remove(cached);
    }
    EXPECT_TRUE(fs::exists(elsewhere));

    // A header that names a bigger picture than the file holds, or a smaller one.
    for (const std::string& lie : {TextureCache::astcHeader(16384, 16384) + std::string(16 * 10 * 16, '\0'),
                                   valid + std::string(5000, '\0')}) {
        writeFile(cached, lie);
        EXPECT_FALSE(TextureCache::readCacheFile(cached));
        EXPECT_FALSE(gpu().loadTexture(image, 0)->compressed);
        gpu().waitForBackgroundWork();
    }
    EXPECT_TRUE(TextureCache::readCacheFile(cached));
}

TEST_F(TextureLoadTest, ACacheFolderThatIsALinkIsNotUsed) {
    const fs::path target = dir / "target";
    fs::create_directories(target);
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    fs::create_directory_symlink(target, dir / "cache");
    EXPECT_TRUE(gpu().textureCacheFolder().empty());
    StageTexture t = gpu().loadTexture(picture("bg.png", 64, 40), 0);
    ASSERT_NE(t, nullptr);
    gpu().waitForBackgroundWork();
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_NE(fs::status(target).permissions() & fs::perms::group_read, fs::perms::none);
}

} // namespace
