#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_4_3_Core>

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "StageTestSupport.h"
#include "shared/scene/SceneSimulation.h"
#include "shared/stage/StageAssetBuilder.h"
#include "shared/themes/ThemeResources.h"

using namespace stagetest;
namespace fs = std::filesystem;

namespace {

class SharedResourcesTest : public SharedGpuTest {
protected:
    ThemeCartridge cartridge(const std::string& id) {
        QImage bg(64, 36, QImage::Format_RGB32);
        bg.fill(qRgb(10, 120, 200));
        const fs::path folder = dir / id;
        fs::create_directories(folder);
        bg.save(QString::fromStdString((folder / "bg.png").string()));
        ThemeCartridge c;
        c.id = id;
        c.pondSaveId = id;
        c.folderURL = folder;
        c.bgImageURL = folder / "bg.png";
        c.texWidth = 64;
        c.texHeight = 36;
        return c;
    }

    QImage drawWith(const ThemeGPUAssets& assets) {
        StageRenderer renderer(gpu());
        renderer.setAssets(assets);
        StageFrameInput in;
        in.bg.resolutionAndTex = {32, 18, 64, 36};
        in.bg.timeAndFlags = {1, 0, 0.5f, 0.5f};
        in.bg.pointerAndParallax = {0.5f, 0.5f, 0.5f, 0.5f};
        in.particles.resAndTime = {32, 18, 1, 0};
        EXPECT_TRUE(renderer.encodeFrame(in, 32, 18));
        return renderer.readPixels();
    }
};

TEST_F(SharedResourcesTest, ABodyThatFailsToCompileFallsBackToTheDefaultSceneWithOneLogLine) {
    ThemeCartridge c = cartridge("broken");
    c.customShaderURL =
        writeFile(dir / "broken" / "scene.fx", "vec3 evalCustomScene(vec2 a, vec2 b) { return nope; }\n");
    auto assets = gpu().loadThemeAssets(c, ThemeResources::resourcesFolder(), 0, true, 1920, false);
    ASSERT_TRUE(assets);
    EXPECT_FALSE(assets->isUsingCustomShaderPipeline);
    EXPECT_EQ(assets->computePipeline, gpu().defaultComputePipeline);
    EXPECT_TRUE(gpu().isFallbackCustomShader(*c.customShaderURL));
    ASSERT_EQ(logLines.size(), 1u);
    // The driver's own words follow; their wording differs by driver.
    const std::string prefix = "[Nimbrel] Metal shader compile error (scene.fx): ";
    EXPECT_EQ(logLines[0].rfind(prefix, 0), 0u) << logLines[0];
    EXPECT_GT(logLines[0].size(), prefix.size()) << logLines[0];

    // The default scene draws the backdrop.
    const QImage frame = drawWith(*assets);
    const QRgb centre = frame.pixel(16, 9);
    EXPECT_NEAR(qBlue(centre), 200, 40);
    EXPECT_NEAR(qRed(centre), 10, 30);

    // Fixed (new size and time) and reloaded under a cleared cache, it builds and leaves the set.
    writeFile(*c.customShaderURL, "vec3 evalCustomScene(vec2 a, vec2 b) { return vec3(1.0, 0.0, 0.0); }\n\n");
    gpu().cachedAssetsByKey.clear();
    assets = gpu().loadThemeAssets(c, ThemeResources::resourcesFolder(), 0, true, 1920, false);
    ASSERT_TRUE(assets);
    EXPECT_TRUE(assets->isUsingCustomShaderPipeline);
    EXPECT_FALSE(gpu().isFallbackCustomShader(*c.customShaderURL));
    EXPECT_EQ(qRed(drawWith(*assets).pixel(3, 3)), 255);
    EXPECT_EQ(logLines.size(), 1u);
}

// Building a stage's frame code ahead (on the build thread's context, here the device's) changes
// nothing that frames draw after it, with or without a filtered backdrop level, and leaves nothing
// bound behind.
TEST_F(SharedResourcesTest, FrameCodeBuiltAheadChangesNothingTheFramesDraw) {
    ThemeCartridge plain = cartridge("plain");
    ThemeCartridge own = cartridge("own");
    own.customShaderURL =
        writeFile(dir / "own" / "scene.fx",
                  "vec3 evalCustomScene(vec2 baseUv, vec2 fxVUv) { return sampleBg(baseUv); }\n");
    QOpenGLFunctions_4_3_Core* gl = stagegl::current();
    ASSERT_NE(gl, nullptr);
    for (const ThemeCartridge* c : {&plain, &own}) {
        SCOPED_TRACE(c->id);
        const auto assets =
            gpu().loadThemeAssets(*c, ThemeResources::resourcesFolder(), 0, true, 1920, false);
        ASSERT_TRUE(assets);
        EXPECT_EQ(assets->isUsingCustomShaderPipeline, c == &own);
        const QImage before = drawWith(*assets);
        // The frames' own shape (the 64-texel backdrop then draws from its filtered level), a full
        // screen's, and one of powers of two.
        for (const StageFrameShape& shape :
             {StageFrameShape{32, 18, 16.0f / 9}, StageFrameShape{1920, 1080, 16.0f / 9},
              StageFrameShape{1024, 512, 2}}) {
            EXPECT_TRUE(warmSceneKernel(*gl, gpu(), *assets, shape));
        }
        EXPECT_EQ(gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(drawWith(*assets), before);
    }
    // Nothing to build with: no pipeline, or no frame.
    EXPECT_FALSE(warmSceneKernel(*gl, gpu(), ThemeGPUAssets{}, StageFrameShape{32, 18, 1}));
    const auto assets = gpu().loadThemeAssets(plain, ThemeResources::resourcesFolder(), 0, true, 1920, false);
    ASSERT_TRUE(assets);
    EXPECT_FALSE(warmSceneKernel(*gl, gpu(), *assets, StageFrameShape{0, 18, 1}));
    EXPECT_TRUE(logLines.empty());
}

// A filtered level, drawn in bands of rows, has every row of the level from its own rows of the
// source: each texel the mean of its 2 x 2 block at half size, for levels of whole and partial bands.
TEST_F(SharedResourcesTest, AFilteredLevelHasEveryRowFromItsOwnRowsOfTheSource) {
    struct Case {
        int sourceWidth;
        int sourceHeight;
    };
    for (const Case c : {Case{256, 256}, Case{96, 500}}) {
        SCOPED_TRACE(std::to_string(c.sourceWidth) + " x " + std::to_string(c.sourceHeight));
        // Red counts the rows (mod 256), green the columns.
        QImage picture(c.sourceWidth, c.sourceHeight, QImage::Format_RGBA8888);
        for (int y = 0; y < c.sourceHeight; ++y) {
            for (int x = 0; x < c.sourceWidth; ++x) {
                picture.setPixel(x, y, qRgba(y % 256, x % 256, 90, 255));
            }
        }
        ASSERT_NE(gpu().makeCurrent(), nullptr);
        const StageTexture source = textureOf(picture);
        ASSERT_NE(source, nullptr);
        const int width = c.sourceWidth / 2;
        const int height = c.sourceHeight / 2;
        const StageTexture level = gpu().filteredLevel(source, width, height);
        ASSERT_NE(level, nullptr);
        QOpenGLFunctions_4_3_Core* gl = stagegl::current();
        ASSERT_NE(gl, nullptr);
        gl->glFinish();
        QImage read(width, height, QImage::Format_RGBA8888);
        gl->glBindTexture(GL_TEXTURE_2D, level->id);
        gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.bits());
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const QRgb texel = read.pixel(x, y);
                // Rows 2y and 2y + 1 (red wraps at 256 only between whole blocks).
                const double red = (2 * y) % 256 + 0.5;
                const double green = (2 * x) % 256 + 0.5;
                if (std::abs(qRed(texel) - red) > 1.5 || std::abs(qGreen(texel) - green) > 1.5) {
                    ++wrong;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "first texel " << std::hex << read.pixel(0, 0) << ", last row's "
                            << read.pixel(0, height - 1);
    }
}

TEST_F(SharedResourcesTest, SourcesAreWrappedByExtensionInAnyCase) {
    const std::string body = "vec3 evalCustomScene(vec2 a, vec2 b) { return vec3(0.0, 1.0, 0.0); }\n";
    EXPECT_NE(gpu().compileSceneShader(writeFile(dir / "upper.FX", body)), nullptr);
    EXPECT_NE(gpu().compileSceneShader(writeFile(dir / "mixed.Fx", body)), nullptr);
    // Any other extension is a complete source: a body alone is not one.
    EXPECT_EQ(gpu().compileSceneShader(writeFile(dir / "body.glsl", body)), nullptr);
    // A complete source without the kernel names what is missing (a long run of blanks included).
    EXPECT_EQ(gpu().compileSceneShader(writeFile(
                  dir / "nokernel.glsl", "#version 430\nvoid" + std::string(300000, ' ') + "other() {}\n")),
              nullptr);
    // One that defines the kernel but does not link gets the linker's words.
    EXPECT_EQ(gpu().compileSceneShader(
                  writeFile(dir / "unlinked.glsl",
                            "#version 430\nvoid gone();\nvoid render_stage_kernel( void )\n{ gone(); }\n")),
              nullptr);
    // An unreadable file logs nothing.
    EXPECT_EQ(gpu().compileSceneShader(dir / "absent.fx"), nullptr);
    ASSERT_EQ(logLines.size(), 3u);
    EXPECT_EQ(logLines[1],
              "[Nimbrel] Metal shader compile error (nokernel.glsl): missing kernel render_stage_kernel");
    EXPECT_EQ(logLines[2].rfind("[Nimbrel] Metal shader compile error (unlinked.glsl): ", 0), 0u);
    EXPECT_EQ(logLines[2].find("missing kernel"), std::string::npos);
}

TEST_F(SharedResourcesTest, AShaderWhoseTrialFrameRunsTooLongIsRefused) {
    // How fast a GPU runs a loop differs by machine: the trial's clock moves on by more than the
    // limit between the dispatch and its end, as if the frame ran long.
    const std::string body = "vec3 evalCustomScene(vec2 baseUv, vec2 fxVUv) { return sampleBg(baseUv); }\n";
    auto t = std::chrono::steady_clock::now();
    gpu().trialFrameTimeoutMs = 50;
    gpu().trialClock = [&t] { return t += std::chrono::milliseconds(51); };
    ThemeCartridge c = cartridge("slow");
    c.customShaderURL = writeFile(dir / "slow" / "slow.fx", body);
    auto assets = gpu().loadThemeAssets(c, ThemeResources::resourcesFolder(), 0, true, 1920, false);
    ASSERT_TRUE(assets);
    EXPECT_FALSE(assets->isUsingCustomShaderPipeline);
    EXPECT_TRUE(gpu().isFallbackCustomShader(*c.customShaderURL));
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_EQ(logLines[0],
              "[Nimbrel] Metal shader compile error (slow.fx): trial frame did not finish within 50 ms");

    // Within the limit the same body passes.
    gpu().trialClock = [&t] { return t += std::chrono::milliseconds(25); };
    ThemeCartridge quick = cartridge("quick");
    quick.customShaderURL = writeFile(dir / "quick" / "quick.fx", body);
    assets = gpu().loadThemeAssets(quick, ThemeResources::resourcesFolder(), 0, true, 1920, false);
    ASSERT_TRUE(assets);
    EXPECT_TRUE(assets->isUsingCustomShaderPipeline);
    EXPECT_EQ(logLines.size(), 1u);
}

TEST_F(SharedResourcesTest, ShaderTextReachesTheLogVerbatim) {
    // Format directives in the compiler's quote of the source are not interpreted.
    gpu().logSink = nullptr;
    EXPECT_EQ(gpu().compileSceneShader(writeFile(dir / "fmt.fx", "%s%s%n %x garbage\n")), nullptr);
}

TEST_F(SharedResourcesTest, AssetKeysAndTextureSizes) {
    ThemeCartridge c;
    c.id = "t";
    c.bgImageURL = "/themes/t/bg.jpg";
    EXPECT_EQ(MetalSharedResources::assetKey(c, 0), "t|/themes/t/bg.jpg|def");
    EXPECT_EQ(MetalSharedResources::assetKey(c, 900), "t|/themes/t/bg.jpg|def_preview900");
    c.customShaderURL = "/themes/t/shaders/water.fx";
    EXPECT_EQ(MetalSharedResources::assetKey(c, 0), "t|/themes/t/bg.jpg|water.fx");
    const std::pair<int, int> sizes[] = {{1, 1920},    {1960, 1920}, {1961, 2304}, {2360, 2304},
                                         {2361, 2560}, {2640, 2560}, {2641, 3840}};
    for (auto [pixels, dim] : sizes) {
        EXPECT_EQ(MetalSharedResources::stageTextureDimension(pixels), dim) << pixels;
    }
}

TEST_F(SharedResourcesTest, TheAssetCacheKeepsSixStageSetsAndReusesAtlasesOfThePond) {
    MetalSharedResources& g = gpu();
    std::vector<ThemeCartridge> themes;
    for (int i = 0; i < 7; ++i) {
        themes.push_back(cartridge("pond" + std::to_string(i)));
        ASSERT_TRUE(
            g.loadThemeAssets(themes.back(), ThemeResources::resourcesFolder(), 0, true, 1920, false));
    }
    EXPECT_EQ(g.cachedAssetsByKey.size(), 6u);
    EXPECT_EQ(g.cachedAssetsByKey.count(MetalSharedResources::assetKey(themes[0], 0)), 0u);
    // Previews may grow the cache to 8 and never share an entry with a stage.
    ASSERT_TRUE(g.loadThemeAssets(themes[6], ThemeResources::resourcesFolder(), 900, false, 0, true));
    ASSERT_TRUE(g.loadThemeAssets(themes[5], ThemeResources::resourcesFolder(), 900, false, 0, true));
    EXPECT_EQ(g.cachedAssetsByKey.size(), 8u);

    // A stage that grows past 2640 pixels reloads its backdrop larger and keeps its pond's atlases.
    ThemeCartridge pond = cartridge("koi");
    QImage atlas(32, 16, QImage::Format_ARGB32);
    atlas.fill(qRgba(200, 0, 0, 128));
    atlas.save(QString::fromStdString((dir / "koi" / "sky.png").string()));
    pond.skyAtlasURL = dir / "koi" / "sky.png";
    auto small = g.loadThemeAssets(pond, ThemeResources::resourcesFolder(), 0, true, 1920, false);
    ASSERT_TRUE(small);
    auto again = g.loadThemeAssets(pond, ThemeResources::resourcesFolder(), 0, true, 1000, false);
    EXPECT_EQ(again->bgTexture, small->bgTexture); // a hit with a larger size than needed
    auto large = g.loadThemeAssets(pond, ThemeResources::resourcesFolder(), 0, true, 2880, false);
    ASSERT_TRUE(large);
    EXPECT_NE(large->bgTexture, small->bgTexture);
    EXPECT_EQ(large->skyAtlasTexture, small->skyAtlasTexture);
    EXPECT_EQ(g.cachedAssetsByKey.at(MetalSharedResources::assetKey(pond, 0)).effectiveMaxDim, 3840);
    EXPECT_EQ(large->waterAtlasTexture, g.fallbackBlackTexture);
}

} // namespace

namespace {

TEST_F(SharedResourcesTest, TheRendererStepsTheSceneAndDrawsIntoAnOutputOfTheGivenSize) {
    ThemeCartridge c = cartridge("scene");
    c.koiCount = 0;
    SceneSimulation scene(c, true, false);
    StageRenderer renderer(gpu());
    const double before = scene.simTimeSec;
    EXPECT_FALSE(renderer.renderFrame(scene, 1 / 60.0f, 320, 180, 320, 180)); // no assets yet
    renderer.setAssets(blackAssets(nullptr));
    EXPECT_FALSE(renderer.renderFrame(scene, 1 / 60.0f, 320, 180, 320, 180)); // nor a pipeline
    EXPECT_EQ(scene.simTimeSec, before);

    auto assets = gpu().loadThemeAssets(c, ThemeResources::resourcesFolder(), 0, true, 320, false);
    ASSERT_TRUE(assets);
    renderer.setAssets(*assets);
    scene.customShaderActive = true; // the pipeline in use decides
    ASSERT_TRUE(renderer.renderFrame(scene, 1 / 60.0f, 320, 180, 160, 90));
    EXPECT_FALSE(scene.customShaderActive);
    EXPECT_GT(scene.simTimeSec, before);
    const QImage frame = renderer.readPixels();
    EXPECT_EQ(frame.size(), QSize(160, 90));
    EXPECT_NEAR(qBlue(frame.pixel(80, 10)), 200, 60); // the backdrop's blue
    renderer.finish();
    EXPECT_TRUE(renderer.nextSlotFree());
}

} // namespace

namespace {

TEST_F(SharedResourcesTest, DroppedObjectsAreDeletedWithoutTakingTheCurrentContextAway) {
    // A stage's own context in the share group, current while it lets go of textures and pipelines.
    QOffscreenSurface surface;
    surface.setFormat(gpu().context()->format());
    surface.create();
    QOpenGLContext window;
    window.setFormat(gpu().context()->format());
    window.setShareContext(gpu().context());
    ASSERT_TRUE(window.create());

    QImage picture(4, 4, QImage::Format_RGBA8888);
    picture.fill(Qt::white);
    StageTexture texture = textureOf(picture);
    StagePipeline pipeline = gpu().compileSceneShader(
        writeFile(dir / "plain.fx", "vec3 evalCustomScene(vec2 a, vec2 b) { return vec3(a, 0.0); }\n"));
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(pipeline, nullptr);
    const GLuint textureId = texture->id;
    const GLuint program = pipeline->program;

    ASSERT_TRUE(window.makeCurrent(&surface));
    texture.reset();
    pipeline.reset();
    EXPECT_EQ(QOpenGLContext::currentContext(), &window);
    EXPECT_FALSE(window.functions()->glIsTexture(textureId));
    EXPECT_FALSE(window.functions()->glIsProgram(program));
    window.doneCurrent();
}

} // namespace

namespace {

// Whether the thread `tid` of this process waits (sleeps) in the kernel.
bool threadSleeps(long tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const std::size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() &&
           (stat[end + 2] == 'S' || stat[end + 2] == 'D');
}

// The device ends (the engine quits) while its build thread is in the middle of a theme: its
// backdrop is a pipe that the build reads, and the picture comes through only once the ending waits.
// The build still hands the picture's encode to the texture cache, and the process ends cleanly.
// (Through releaseShared() the build makes no texture once the device is no longer shared; the
// crash there needed the ending to come between the build's upload and its encode.)
void endTheDeviceWhileAThemeIsBuilt(const fs::path& folder) {
    // Encoded first: while the build reads the pipe it holds the image formats' lock.
    QImage bg(64, 36, QImage::Format_RGB32);
    bg.fill(qRgb(10, 120, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    bg.save(&buffer, "PNG");
    const fs::path pipe = folder / "bg.png";
    if (::mkfifo(pipe.c_str(), 0600) != 0) {
        std::_Exit(2);
    }
    ThemeCartridge c;
    c.id = "built-at-quit";
    c.pondSaveId = c.id;
    c.folderURL = folder;
    c.bgImageURL = pipe;
    c.texWidth = 64;
    c.texHeight = 36;
    gpu().loadStageAssetsOffMainThread(c, ThemeResources::resourcesFolder(), 1920,
                                       [](std::optional<ThemeGPUAssets>) {});
    // Opens once the build thread reads the backdrop.
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        std::_Exit(3);
    }
    const long ending = ::syscall(SYS_gettid);
    std::thread feeder([fd, ending, png] {
        // The picture comes once the ending waits (for the build).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!threadSleeps(ending) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        for (qsizetype at = 0; at < png.size();) {
            const ssize_t written =
                ::write(fd, png.constData() + at, static_cast<std::size_t>(png.size() - at));
            if (written <= 0) {
                break;
            }
            at += written;
        }
        ::close(fd);
    });
    // Ended as it is, so that the build still finds it (releaseShared() first lets go of it).
    delete MetalSharedResources::shared();
    feeder.join();
    std::fflush(nullptr);
    std::_Exit(0);
}

TEST_F(SharedResourcesTest, TheDeviceEndsCleanlyWhileItsBuildThreadIsInTheMiddleOfATheme) {
    if (!StageAssetBuilder::available()) {
        GTEST_SKIP() << "GL contexts can't be current on other threads here";
    }
    if (!gpu().supportsASTC()) {
        GTEST_SKIP() << "this GL driver offers no ASTC textures";
    }
    // In a process of its own (the device ends there).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endTheDeviceWhileAThemeIsBuilt(dir), ::testing::ExitedWithCode(0), "");
}

} // namespace
