#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "StageTestSupport.h"
#include "shared/themes/ThemeCartridge.h"
#include "shared/themes/ThemeResources.h"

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

bool nearGridLine(double designCoordinate) {
    return std::abs(designCoordinate - std::round(designCoordinate)) < 0.01;
}

using BuiltinSceneTest = SharedGpuTest;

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
