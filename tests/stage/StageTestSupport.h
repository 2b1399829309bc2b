#pragma once

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shared/stage/MetalSharedResources.h"
#include "shared/stage/StageRenderer.h"

namespace stagetest {

// A fresh folder under the test's temporary home.
inline std::filesystem::path scratchFolder(const std::string& name) {
    const char* home = std::getenv("HOME");
    std::filesystem::path dir = std::filesystem::path(home != nullptr ? home : "/tmp") / "stage-tests" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::filesystem::path writeFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

// The trial frame's budget in the tests: a loaded machine running the software rasterizer can take
// seconds for a frame, and only the tests that step the trial clock mean a shader to run too long.
inline constexpr int kTestTrialFrameBudgetMs = 120000;

// The shared GPU state; the test fails (not crashes) without one.
inline MetalSharedResources& gpu() {
    MetalSharedResources* shared = MetalSharedResources::shared();
    if (shared == nullptr) {
        ADD_FAILURE() << "no OpenGL 4.3 context";
        std::abort();
    }
    return *shared;
}

// A test on the shared GPU state: empty caches, the log's lines collected, a texture cache folder
// of its own. TearDown, which runs however the test ends, sets everything back.
class SharedGpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        MetalSharedResources& g = gpu();
        g.cachedAssetsByKey.clear();
        g.cachedPipelinesByShaderKey.clear();
        g.fallbackCustomShaderPaths.clear();
        g.logSink = [this](const std::string& line) { logLines.push_back(line); };
        dir = scratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        g.textureCacheFolderOverride = dir / "cache";
    }
    void TearDown() override {
        MetalSharedResources& g = gpu();
        g.logSink = nullptr;
        g.trialClock = nullptr;
        g.trialFrameTimeoutMs = kTestTrialFrameBudgetMs;
        g.textureCacheFolderOverride.clear();
    }

    std::filesystem::path dir;
    std::vector<std::string> logLines;
};

inline ThemeGPUAssets blackAssets(StagePipeline pipeline) {
    MetalSharedResources& g = gpu();
    ThemeGPUAssets assets;
    assets.bgTexture = g.fallbackBlackTexture;
    assets.skyAtlasTexture = g.fallbackBlackTexture;
    assets.waterAtlasTexture = g.fallbackBlackTexture;
    assets.underwaterAtlasTexture = g.fallbackBlackTexture;
    assets.computePipeline = std::move(pipeline);
    return assets;
}

inline StageTexture textureOf(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    return stagegl::makeRGBA8Texture(rgba.width(), rgba.height(), rgba.constBits());
}

} // namespace stagetest
