#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QOpenGLFunctions_4_3_Core>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "StageTestSupport.h"
#include "platform/Files.h"
#include "shared/stage/SceneKernelSource.h"
#include "shared/themes/ThemeCartridge.h"
#include "shared/themes/ThemeResources.h"
#include "tests/support/ProcessTestSupport.h"

using namespace stagetest;

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 270;

QImage cabinFrame(const ThemeGPUAssets& assets, const ThemeCartridge& c, float time) {
    StageRenderer renderer(gpu());
    renderer.setAssets(assets);
    StageFrameInput in;
    in.bg.resolutionAndTex = {kWidth, kHeight, static_cast<float>(c.texWidth),
                              static_cast<float>(c.texHeight)};
    in.bg.timeAndFlags = {time, 0, 0.5f, 0.5f};
    in.bg.pointerAndParallax = {0.5f, 0.5f, 0.5f, 0.5f};
    in.bg.weather = {1, 1, 0, 0};
    in.particles.resAndTime = {kWidth, kHeight, time, 3};
    EXPECT_TRUE(renderer.encodeFrame(in, kWidth, kHeight));
    return renderer.readPixels();
}

int channelDistance(QRgb a, QRgb b) {
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The largest channel difference of two pictures of one size (255 when the sizes differ).
int worstDistance(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return 255;
    }
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            worst = std::max(worst, channelDistance(a.pixel(x, y), b.pixel(x, y)));
        }
    }
    return worst;
}

bool nearGridLine(double designCoordinate) {
    return std::abs(designCoordinate - std::round(designCoordinate)) < 0.01;
}

using BuiltinSceneTest = SharedGpuTest;

// The built-in pond theme's assets for a kWidth x kHeight stage, and a frame of it: water, moon and
// mist, nothing moving on it.
struct PondFrame {
    std::optional<ThemeCartridge> cartridge;
    std::optional<ThemeGPUAssets> assets;
    StageFrameInput in;
};
PondFrame pondFrame() {
    PondFrame pond;
    pond.cartridge =
        ThemeCartridge::load(ThemeResources::builtinThemesFolder() / "01-velmora", AppLanguage::en);
    if (!pond.cartridge) {
        return pond;
    }
    const ThemeCartridge& c = *pond.cartridge;
    pond.assets = gpu().loadThemeAssets(c, ThemeResources::resourcesFolder(), 0, true, kWidth, false);
    StageFrameInput& in = pond.in;
    in.bg.resolutionAndTex = {kWidth, kHeight, c.texWidth, c.texHeight};
    in.bg.timeAndFlags = {10, 1, c.horizonUv, c.focalX};
    in.bg.pointerAndParallax = {0.5f, 0.5f, 0.5f, 0.5f};
    in.bg.dynamics = {1, c.mistOpacity, 0, 0.3f};
    in.particles.resAndTime = {kWidth, kHeight, 10, 0};
    return pond;
}

} // namespace

TEST_F(BuiltinSceneTest, CampfireCabinSceneBuildsAndKeepsThePixelGrid) {
    MetalSharedResources& g = gpu();

    std::optional<ThemeCartridge> c = ThemeCartridge::load(
        ThemeResources::builtinThemesFolder() / "04-pixel-campfire-cabin", AppLanguage::en);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->customShaderURL);
    EXPECT_EQ(c->customShaderURL->filename(), "scene.fx");

    std::optional<ThemeGPUAssets> assets =
        g.loadThemeAssets(*c, ThemeResources::resourcesFolder(), 0, true, 1920, false);
    ASSERT_TRUE(assets);
    EXPECT_TRUE(assets->isUsingCustomShaderPipeline);
    EXPECT_NE(assets->computePipeline, g.defaultComputePipeline);
    EXPECT_FALSE(g.isFallbackCustomShader(*c->customShaderURL));
    EXPECT_TRUE(logLines.empty()) << logLines.front();

    // Away from the window, the fire and the lights, every pixel is the backdrop's design pixel under
    // it, exactly: nearest sampling, no rain over the room. The window's rain moves.
    const QImage art(QString::fromStdString(c->bgImageURL.string()));
    ASSERT_EQ(art.width(), 8 * kWidth);
    const QImage first = cabinFrame(*assets, *c, 10.0f);
    const QImage later = cabinFrame(*assets, *c, 10.5f);
    int worst = 0;
    for (int y = 30; y < kHeight; ++y) {
        for (int x = 0; x < 70; ++x) {
            // The cover mapping of an equal aspect: 0.992 of the picture around its centre.
            const double u = ((x + 0.5) / kWidth - 0.5) * 0.992 + 0.5;
            const double v = ((y + 0.5) / kHeight - 0.5) * 0.992 + 0.5;
            const int px = static_cast<int>(std::floor(u * kWidth));
            const int py = static_cast<int>(std::floor(v * kHeight));
            if (nearGridLine(u * kWidth) || nearGridLine(v * kHeight)) {
                continue; // the GPU may round either way
            }
            worst = std::max(worst, channelDistance(first.pixel(x, y), art.pixel(px * 8 + 4, py * 8 + 4)));
            EXPECT_EQ(first.pixel(x, y), later.pixel(x, y)) << x << "," << y;
        }
    }
    EXPECT_LE(worst, 2);
    EXPECT_NE(first.copy(80, 40, 110, 100), later.copy(80, 40, 110, 100));
}

// A fine pattern drawn at a third of its size, by the default scene with nothing but its backdrop
// (no water, sky or mist): every pixel shows the pattern's mean, not a moire of the texels it happens
// to fall on. Without the filtered levels it does.
TEST_F(BuiltinSceneTest, ABackdropDrawnSmallerThanItsSizeShowsItsMean) {
    MetalSharedResources& g = gpu();
    constexpr int kSide = 960;
    constexpr int kOut = 320;
    // Dark greys one texel apart: their mean is 44, and nothing here is bright enough to twinkle.
    QImage checker(kSide, kSide, QImage::Format_RGBA8888);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const int v = ((x + y) % 2 == 0) ? 8 : 80;
            checker.setPixel(x, y, qRgb(v, v, v));
        }
    }
    const StagePipeline scene =
        g.compileSceneShader(ThemeResources::resourcesFolder() / "Shaders" / "DefaultScene.glsl",
                             MetalSharedResources::ShaderOrigin::builtIn);
    ASSERT_NE(scene, nullptr);
    const auto worstDistanceFromMean = [&] {
        ThemeGPUAssets assets = blackAssets(scene);
        assets.bgTexture = stagegl::makeRGBA8Texture(kSide, kSide, checker.constBits(), g.mipmapsEnabled);
        StageRenderer renderer(g);
        renderer.setAssets(assets);
        StageFrameInput in;
        in.bg.resolutionAndTex = {kOut, kOut, kSide, kSide};
        in.bg.timeAndFlags = {10, 0, 0.5f, 0.5f};
        in.bg.pointerAndParallax = {0.5f, 0.5f, 0.5f, 0.5f};
        in.particles.resAndTime = {kOut, kOut, 10, 0};
        EXPECT_TRUE(renderer.encodeFrame(in, kOut, kOut));
        const QImage frame = renderer.readPixels();
        int worst = 0;
        for (int y = 8; y < kOut - 8; ++y) {
            for (int x = 8; x < kOut - 8; ++x) {
                worst = std::max(worst, channelDistance(frame.pixel(x, y), qRgb(44, 44, 44)));
            }
        }
        return worst;
    };
    EXPECT_LE(worstDistanceFromMean(), 4);
    g.mipmapsEnabled = false;
    const int unfiltered = worstDistanceFromMean();
    g.mipmapsEnabled = true;
    EXPECT_GT(unfiltered, 12) << "the check shows a moire without the filtered level";
}

// Nearly white points of the night sky twinkle; bright coloured parts of the backdrop (blossoms) keep
// still from frame to frame instead of flickering in blocks.
TEST_F(BuiltinSceneTest, StarsTwinkleAndBlossomsKeepStill) {
    MetalSharedResources& g = gpu();
    constexpr int kSide = 256;
    QImage sky(kSide, kSide, QImage::Format_RGBA8888);
    sky.fill(qRgb(20, 24, 60));
    for (int y = 40; y < 200; ++y) {
        for (int x = 20; x < 236; ++x) {
            // Left: a blossom of two pinks; right: a field of white and bluish-white points.
            if (x < 110) {
                sky.setPixel(x, y, (x + y) % 3 == 0 ? qRgb(255, 190, 222) : qRgb(246, 176, 210));
            } else if (x > 140 && x % 8 < 2 && y % 8 < 2) {
                sky.setPixel(x, y, (x / 8) % 2 == 0 ? qRgb(255, 255, 255) : qRgb(222, 232, 255));
            }
        }
    }
    const StagePipeline scene =
        g.compileSceneShader(ThemeResources::resourcesFolder() / "Shaders" / "DefaultScene.glsl",
                             MetalSharedResources::ShaderOrigin::builtIn);
    ASSERT_NE(scene, nullptr);
    ThemeGPUAssets assets = blackAssets(scene);
    assets.bgTexture = stagegl::makeRGBA8Texture(kSide, kSide, sky.constBits());
    StageRenderer renderer(g);
    renderer.setAssets(assets);
    auto frameAt = [&](float time) {
        StageFrameInput in;
        in.bg.resolutionAndTex = {kSide, kSide, kSide, kSide};
        in.bg.timeAndFlags = {time, 0, 0.0f, 0.5f}; // no water: all sky
        in.bg.celestial = {-5, -5, 0, 0};           // the moon far away
        in.bg.pointerAndParallax = {0.5f, 0.5f, 0.5f, 0.5f};
        in.particles.resAndTime = {kSide, kSide, time, 0};
        EXPECT_TRUE(renderer.encodeFrame(in, kSide, kSide));
        return renderer.readPixels();
    };
    const QImage first = frameAt(10);
    int blossomChange = 0, starChange = 0;
    for (float time : {10.4f, 10.8f, 11.3f, 11.9f}) {
        const QImage later = frameAt(time);
        for (int y = 48; y < 192; ++y) {
            for (int x = 8; x < kSide - 8; ++x) {
                const int d = channelDistance(first.pixel(x, y), later.pixel(x, y));
                if (x < 100) {
                    blossomChange = std::max(blossomChange, d);
                } else if (x > 150) {
                    starChange = std::max(starChange, d);
                }
            }
        }
    }
    EXPECT_LE(blossomChange, 6);
    EXPECT_GE(starChange, 30);
}

// A scene let go while its tile-list programs are being linked goes on the main thread, whose context
// deletes its programs: the linking thread never makes the device's context its own.
TEST_F(BuiltinSceneTest, ASceneLetGoWhileItsTileProgramsAreLinkedGoesOnTheMainThread) {
    MetalSharedResources& g = gpu();
    StagePipeline scene =
        g.compileSceneShader(ThemeResources::resourcesFolder() / "Shaders" / "DefaultScene.glsl",
                             MetalSharedResources::ShaderOrigin::builtIn);
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene.use_count(), 1);
    EXPECT_EQ(scene->tilePrograms(0), nullptr); // asks for its sets
    const std::weak_ptr<const StagePipelineObject> watched = scene;
    // Let go once the linking thread holds it, in the middle of a set.
    ASSERT_TRUE(test_support::waitFor([&] { return scene.use_count() > 1; }, std::chrono::seconds(30)));
    scene.reset();
    g.waitForBackgroundWork();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(watched.expired());
    // The device still draws: a new scene gets its sets.
    StagePipeline again =
        g.compileSceneShader(ThemeResources::resourcesFolder() / "Shaders" / "DefaultScene.glsl",
                             MetalSharedResources::ShaderOrigin::builtIn);
    ASSERT_TRUE(again);
    again->tilePrograms(0);
    g.waitForBackgroundWork();
    EXPECT_NE(again->tilePrograms(0), nullptr);
}

// A scene of its own with tile lists: each program samples the frames' pictures and reads its list.
constexpr const char* kListedScene = R"(// Offers NIMBREL_TILE_LIST programs.
layout(binding = 5) uniform usamplerBuffer tileWords;
#ifdef NIMBREL_TILE_LIST
uniform uint tileListBase;
uniform vec4 tileCover;
#endif
void render_stage_kernel() {
    vec4 c = texture(bgTex, vec2(0.5)) + texture(skyTex, vec2(0.5)) + texture(waterTex, vec2(0.5));
#ifdef NIMBREL_TILE_LIST
    c += tileCover * float(texelFetch(tileWords, int(tileListBase)).x);
#endif
    imageStore(outTex, ivec2(gl_GlobalInvocationID.xy), c);
}
)";

// The sets are tried with the textures the frames that asked for them bound, which a theme switch may
// let go meanwhile: a name that no longer binds as a picture (deleted, or given by the driver to a
// texture of another kind) leaves its unit to the black picture, and the sets are linked without a
// log line.
TEST_F(BuiltinSceneTest, TileListProgramsAreTriedWithoutTexturesThatWentAway) {
    MetalSharedResources& g = gpu();
    const std::filesystem::path source = writeFile(dir / "ListedScene.glsl", kListedScene);
    QOpenGLFunctions_4_3_Core* gl = g.makeCurrent();
    ASSERT_NE(gl, nullptr);
    GLuint deleted = 0;
    gl->glGenTextures(1, &deleted);
    gl->glBindTexture(GL_TEXTURE_2D, deleted);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glDeleteTextures(1, &deleted);
    GLuint otherKind = 0;
    gl->glGenTextures(1, &otherKind);
    gl->glBindTexture(GL_TEXTURE_BUFFER, otherKind);
    gl->glBindTexture(GL_TEXTURE_BUFFER, 0);
    struct Case {
        const char* name;
        GLuint texture;
    };
    const Case cases[] = {{"deleted", deleted}, {"a texture of another kind", otherKind}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logLines.clear();
        const StagePipeline pipeline =
            g.compileSceneShader(source, MetalSharedResources::ShaderOrigin::builtIn);
        ASSERT_NE(pipeline, nullptr);
        StageTextureBindings frame;
        const GLuint black = g.fallbackBlackTexture->id;
        frame.textures[0] = c.texture;
        frame.textures[1] = black;
        frame.textures[2] = black;
        frame.textures[3] = black;
        frame.sampler = g.linearSampler;
        frame.outputWidth = kWidth;
        frame.outputHeight = kHeight;
        EXPECT_EQ(pipeline->tilePrograms(0, frame), nullptr); // asks for its sets
        g.waitForBackgroundWork();
        QCoreApplication::sendPostedEvents();
        EXPECT_NE(pipeline->linkedTileSet(0), nullptr);
        EXPECT_NE(pipeline->linkedTileSet(kRainBlock), nullptr);
        std::string logged;
        for (const std::string& line : logLines) {
            logged += "\n  " + line;
        }
        EXPECT_TRUE(logLines.empty()) << "logged:" << logged;
    }
    g.makeCurrent();
    gl->glDeleteTextures(1, &otherKind);
}

// Mesa's llvmpipe builds a program's code in each context at its first dispatch there, whatever other
// contexts built. A set linked and tried on the links thread after the general program drew a
// renderer's frames draws them only once each of its programs has run in the renderer's context, over
// a group of no tiles, at least one a frame: until then the general program draws, as it did. Where the
// general program has not drawn in that context either, the set draws at once. The picture is the same.
TEST_F(BuiltinSceneTest, ATileProgramSetDrawsInARenderersContextOnceEachOfItsProgramsHasRunThere) {
    MetalSharedResources& g = gpu();
    const std::filesystem::path source = ThemeResources::resourcesFolder() / "Shaders" / "DefaultScene.glsl";
    const StagePipeline listed = g.compileSceneShader(source, MetalSharedResources::ShaderOrigin::builtIn);
    ASSERT_NE(listed, nullptr);
    PondFrame pond = pondFrame();
    ASSERT_TRUE(pond.cartridge && pond.assets);
    ThemeGPUAssets assets = *pond.assets;
    assets.computePipeline = listed;

    StageRenderer renderer(g);
    renderer.setAssets(assets);
    // The first frame asks for the sets and draws with the general program.
    ASSERT_TRUE(renderer.encodeFrame(pond.in, kWidth, kHeight));
    EXPECT_EQ(renderer.lastTileSet(), nullptr);
    const QImage first = renderer.readPixels();
    g.waitForBackgroundWork();
    const StageTileProgramSet* set = listed->tilePrograms(unusedSceneBlocks(pond.in.bg));
    ASSERT_NE(set, nullptr);
    std::set<GLuint> programs(std::begin(set->programs), std::end(set->programs));
    programs.erase(0);
    ASSERT_GT(programs.size(), 1u);

    ASSERT_TRUE(renderer.encodeFrame(pond.in, kWidth, kHeight));
    EXPECT_EQ(renderer.lastTileSet(), nullptr) << "a set whose programs never ran in the context drew";
    std::size_t frames = 1;
    while (renderer.lastTileSet() == nullptr && frames <= programs.size()) {
        renderer.finish();
        ASSERT_TRUE(renderer.encodeFrame(pond.in, kWidth, kHeight));
        ++frames;
    }
    EXPECT_EQ(renderer.lastTileSet(), set) << "after " << frames << " frames";
    EXPECT_LE(worstDistance(first, renderer.readPixels()), 1);

    // A renderer whose context drew nothing with the general program: the set draws its first frame.
    StageRenderer fresh(g);
    fresh.setAssets(assets);
    ASSERT_TRUE(fresh.encodeFrame(pond.in, kWidth, kHeight));
    EXPECT_EQ(fresh.lastTileSet(), set);
    EXPECT_LE(worstDistance(first, fresh.readPixels()), 1);
}

// The default scene draws the tiles that particles or koi reach and the others with programs of
// their own, linked after its first frames, and without the rain, the moon or the mist while the
// frame has none; the picture is the one program over every tile draws (programs built from other
// code may round a channel the other way).
TEST_F(BuiltinSceneTest, TileListProgramsDrawWhatOneProgramOverEveryTileDraws) {
    MetalSharedResources& g = gpu();
    const std::filesystem::path source = ThemeResources::resourcesFolder() / "Shaders" / "DefaultScene.glsl";
    const StagePipeline listed = g.compileSceneShader(source, MetalSharedResources::ShaderOrigin::builtIn);
    // The same source, complete, built as a theme's shader: it gets no tile-list programs.
    const std::optional<std::string> text =
        platform::readFileBytes(source, 1 << 20, platform::FileOwner::anyone);
    ASSERT_TRUE(text);
    const std::filesystem::path complete = writeFile(scratchFolder("whole-scene") / "DefaultScene.glsl",
                                                     SceneKernelSource::assemble(source, *text, true));
    const StagePipeline whole = g.compileSceneShader(complete, MetalSharedResources::ShaderOrigin::theme);
    ASSERT_TRUE(listed && whole);
    EXPECT_FALSE(listed->tileListSource.empty());
    EXPECT_TRUE(whole->tileListSource.empty());
    EXPECT_EQ(whole->tilePrograms(0), nullptr);

    PondFrame pond = pondFrame();
    ASSERT_TRUE(pond.cartridge && pond.assets);
    const std::optional<ThemeCartridge>& velmora = pond.cartridge;
    const std::optional<ThemeGPUAssets>& assets = pond.assets;
    StageFrameInput& in = pond.in;
    in.bg.custom[0] = {2, 0, 0, 0};
    in.particles.petalTint = {1, 1, 1, 2};
    std::vector<ParticleInstanceGPU> particles(2);
    particles[0].offsetAndSize = {-0.5f, 0.5f, 24, 24};
    particles[0].meta = {1, 0, 1, 1};
    particles[0].colorAndRot = {1, 1, 1, 0};
    particles[0].phaseAndPad = {0, 1, 0, 0};
    particles[1] = particles[0];
    particles[1].offsetAndSize = {0.3f, -0.6f, 30, 30};
    particles[1].meta = {1, 1, 2, 2};
    particles[1].phaseAndPad = {0, 1, 0, 1};
    in.particleInstances = particles;
    std::vector<KoiInstanceGPU> koi(2);
    for (int i = 0; i < 2; ++i) {
        koi[i].pose = {0.3f + 0.4f * i, 0.2f, 1.0f + i, 0.2f};
        koi[i].anim = {1, 0.4f, 0.1f, 1 / 0.08f};
        koi[i].look = {1.0f + i, 1.2f, 0.2f, 0};
    }
    // Two fish out of the water: their boxes reach the rows where the water meets the sky and the
    // sky's rows in and outside the mist's band, where the koi's lists are drawn but show no fish.
    koi.push_back(koi[0]);
    koi[2].pose = {0.55f, velmora->horizonUv + 0.1f, 0.5f, 0.2f};
    koi.push_back(koi[0]);
    koi[3].pose = {0.5f, velmora->horizonUv + 0.4f, 0.5f, 0.2f};
    in.koi = koi;
    in.bg.custom[0].x = 4;
    // A tall sprite reaches the rows where the water meets the sky too: every list has tiles.
    particles.push_back(particles[0]);
    particles[2].offsetAndSize = {0.05f, 0.0f, 40, kHeight};
    in.particleInstances = particles;
    in.particles.petalTint.w = 3;
    // A ripple's ring crosses the sky, the horizon and the water, but not every tile of them.
    in.bg.glowColor.w = 1;
    in.bg.ripples[0] = {0.7f, 0.5f, 8.2f, 1.0f};
    // The moon's path on the water reaches the columns below it; the sprites on either side of the
    // pond reach tiles it can't and tiles it can, as the moon stands over one side or the other.
    particles.push_back(particles[1]);
    particles[3].offsetAndSize = {-0.8f, -0.2f, 30, 30};
    particles.push_back(particles[1]);
    particles[4].offsetAndSize = {-0.8f, -0.8f, 30, 30};
    in.particleInstances = particles;
    in.particles.petalTint.w = 5;
    const float moonColumns[2] = {0.15f, 0.75f};
    std::uint32_t listedTiles[kTileListPrograms] = {};
    for (float column : moonColumns) {
        in.bg.celestial = {column, 0.75f, 0, 0};
        StageTileBins bins;
        bins.bin(in, kWidth, kHeight);
        for (int v = 0; v < kTileListPrograms; ++v) {
            listedTiles[v] += bins.tileClassCount[v];
        }
    }
    for (int v = 0; v < kTileListPrograms; ++v) {
        EXPECT_GT(listedTiles[v], 0u) << "list " << v;
    }
    QImage frames[2];
    // The frame draws with the set without what its uniforms leave unused, once linked.
    auto useSetOf = [&](std::uint32_t leftOut) {
        listed->tilePrograms(unusedSceneBlocks(in.bg));
        g.waitForBackgroundWork();
        const StageTileProgramSet* set = listed->tilePrograms(unusedSceneBlocks(in.bg));
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->leftOut, leftOut);
    };
    in.bg.celestial = {moonColumns[0], 0.75f, 0, 0};
    // Right after the build only the one program draws: the sets are linked later.
    EXPECT_EQ(listed->tilePrograms(unusedSceneBlocks(in.bg)), nullptr);
    // Neither a trail node nor the moon's pulse: the set without those either.
    useSetOf(kRainBlock | kTrailBlock | kPulseBlock);
    // Each list by its own program, unless the frame's lists are drawn as the stage draws them.
    auto drawBoth = [&](bool mergedLists = false) {
        for (int k = 0; k < 2; ++k) {
            ThemeGPUAssets a = *assets;
            a.computePipeline = k == 0 ? listed : whole;
            StageRenderer renderer(g);
            renderer.setAssets(a);
            if (!mergedLists) {
                renderer.tileBins().dispatchCost = 0;
            }
            ASSERT_TRUE(renderer.encodeFrame(in, kWidth, kHeight));
            // In a renderer's context the set draws once each of its programs has run there.
            for (int frame = 0; k == 0 && renderer.lastTileSet() == nullptr && frame < kTileListPrograms;
                 ++frame) {
                renderer.finish();
                ASSERT_TRUE(renderer.encodeFrame(in, kWidth, kHeight));
            }
            if (k == 0) {
                ASSERT_NE(renderer.lastTileSet(), nullptr);
            }
            frames[k] = renderer.readPixels();
        }
    };
    for (float column : moonColumns) {
        in.bg.celestial = {column, 0.75f, 0, 0};
        drawBoth();
        EXPECT_LE(worstDistance(frames[0], frames[1]), 1) << "moon over " << column;
        // Lists of a few tiles drawn by the programs of others: the same picture.
        drawBoth(true);
        EXPECT_LE(worstDistance(frames[0], frames[1]), 1) << "moon over " << column << ", lists merged";
    }
    // Flipped, the pointer's parallax at a corner, a second ripple, a koi bite, the pointer's trail on
    // the water and the backdrop pushed up: the same, with the set that has the trail's code.
    {
        const StageFrameInput saved = in;
        in.bg.trail[0] = {0.4f, 0.2f, 1.0f, 1.0f};
        in.bg.weather.w = 1;
        in.bg.pointerAndParallax = {0.9f, 0.1f, 1.0f, 0.0f};
        in.bg.ripples[1] = {0.5f, 0.45f, 9.5f, 1.0f};
        in.bg.glowColor.w = 2;
        in.bg.resolutionAndTex.w *= 1.3f;
        // A koi bite on the water.
        const std::vector<SceneFloat4> bites = {{0.1f, 0.22f, 9.6f, 1.0f}};
        in.bites = bites;
        in.bg.custom[0].y = 1;
        useSetOf(kRainBlock | kPulseBlock);
        drawBoth();
        EXPECT_LE(worstDistance(frames[0], frames[1]), 1);
        in = saved;
        drawBoth();
    }
    // Rain, neither moon nor mist, none of the three: each frame has the set without what it
    // leaves unused, and the rain is in the picture where it falls.
    {
        const StageFrameInput saved = in;
        struct Weather {
            float rain, moon, mist;
            std::uint32_t leftOut;
        };
        const Weather weathers[] = {{1, 1, velmora->mistOpacity, kTrailBlock},
                                    {0.5f, 0, 0, kMoonBlock | kMistBlock | kTrailBlock},
                                    {0, 0, 0.005f, kRainBlock | kMoonBlock | kMistBlock | kTrailBlock}};
        QImage raining;
        for (const Weather& w : weathers) {
            in.bg.weather.x = w.rain;
            in.bg.dynamics.x = w.moon;
            in.bg.dynamics.y = w.mist;
            // Pulsing, so that the moon's halo and ring show where they are drawn.
            in.bg.celestial = {moonColumns[1], 0.75f, 9.5f, 1.0f};
            useSetOf(w.leftOut);
            drawBoth();
            EXPECT_LE(worstDistance(frames[0], frames[1]), 1) << "rain " << w.rain << " moon " << w.moon;
            if (raining.isNull()) {
                raining = frames[0];
            }
        }
        in.bg.weather.x = 0;
        in.bg.dynamics.x = 1;
        in.bg.dynamics.y = velmora->mistOpacity;
        drawBoth();
        EXPECT_GT(worstDistance(raining, frames[0]), 8);
        in = saved;
        drawBoth();
    }
    // Particles and fish are in the picture: it differs from a frame without them.
    in.particleInstances = {};
    in.koi = {};
    in.particles.petalTint.w = 0;
    in.bg.custom[0].x = 0;
    ThemeGPUAssets a = *assets;
    a.computePipeline = listed;
    StageRenderer renderer(g);
    renderer.setAssets(a);
    ASSERT_TRUE(renderer.encodeFrame(in, kWidth, kHeight));
    EXPECT_NE(renderer.readPixels(), frames[0]);
}

// Tile-list programs that fail to link are logged and never used: the frames keep drawing with the
// one program.
TEST_F(BuiltinSceneTest, TileListProgramsThatFailToLinkLeaveTheFramesToTheOneProgram) {
    MetalSharedResources& g = gpu();
    const std::filesystem::path source = ThemeResources::resourcesFolder() / "Shaders" / "DefaultScene.glsl";
    const std::optional<std::string> text =
        platform::readFileBytes(source, 1 << 20, platform::FileOwner::anyone);
    ASSERT_TRUE(text);
    const std::filesystem::path broken = writeFile(scratchFolder("broken-lists") / "DefaultScene.glsl",
                                                   *text + "\n#ifdef NIMBREL_BARE_TILE\nbroken;\n#endif\n");
    const StagePipeline pipeline = g.compileSceneShader(broken, MetalSharedResources::ShaderOrigin::builtIn);
    ASSERT_NE(pipeline, nullptr);
    EXPECT_TRUE(logLines.empty());

    PondFrame pond = pondFrame();
    ASSERT_TRUE(pond.cartridge && pond.assets);
    std::optional<ThemeGPUAssets>& assets = pond.assets;
    assets->computePipeline = pipeline;
    const StageFrameInput& in = pond.in;
    auto draw = [&] {
        StageRenderer renderer(g);
        renderer.setAssets(*assets);
        EXPECT_TRUE(renderer.encodeFrame(in, kWidth, kHeight));
        return renderer.readPixels();
    };
    const QImage first = draw();
    g.waitForBackgroundWork();
    QCoreApplication::processEvents();
    EXPECT_EQ(pipeline->linkedTileSet(kRainBlock), nullptr);
    EXPECT_EQ(pipeline->linkedTileSet(0), nullptr);
    ASSERT_FALSE(logLines.empty());
    for (const std::string& line : logLines) {
        EXPECT_EQ(line.rfind("[Nimbrel] Metal shader compile error (DefaultScene.glsl): ", 0), 0u) << line;
    }
    const QImage later = draw();
    EXPECT_EQ(later, first);
    QImage black(later.size(), later.format());
    black.fill(Qt::black);
    EXPECT_GT(worstDistance(later, black), 40);
}
