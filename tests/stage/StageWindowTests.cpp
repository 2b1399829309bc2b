#include <gtest/gtest.h>

#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PrivateXServer.h"
#include "StageTestSupport.h"
#include "platform/DesktopWindow.h"
#include "platform/ServiceWorker.h"
#include "shared/stage/MetalSharedResources.h"
#include "shared/stage/MetalStageController.h"
#include "shared/stage/MetalStageView.h"
#include "shared/stage/SaverCapableWindow.h"
#include "shared/stage/StageBackdropLevel.h"
#include "shared/themes/ThemeResources.h"

using stagetest::waitUntil;

namespace {

ThemeCartridge builtinTheme() {
    std::optional<ThemeCartridge> cartridge =
        ThemeCartridge::load(ThemeResources::builtinThemesFolder() / "01-velmora", AppLanguage::en);
    EXPECT_TRUE(cartridge.has_value());
    return cartridge.value_or(ThemeCartridge{});
}

std::unique_ptr<MetalStageController> makeStage(int index = 0) {
    return MetalStageController::make(index, QGuiApplication::primaryScreen(), index == 0, builtinTheme(),
                                      ThemeResources::resourcesFolder(), nullptr, nullptr);
}

// The share of pixels that are not near black.
double litShare(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    long lit = 0;
    for (int y = 0; y < rgb.height(); y += 4) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); x += 4) {
            lit += qGray(row[x]) > 12 ? 1 : 0;
        }
    }
    return static_cast<double>(lit) / ((rgb.height() / 4 + 1) * (rgb.width() / 4 + 1));
}

long changedPixels(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    long changed = 0;
    for (int row = 0; row < std::min(x.height(), y.height()); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < std::min(x.width(), y.width()); ++col) {
            changed += std::abs(qGray(p[col]) - qGray(q[col])) > 6 ? 1 : 0;
        }
    }
    return changed;
}

// A plain opaque window over the whole screen, as an application's would be.
class CoveringWindow : public QWindow {
public:
    CoveringWindow() : backing_(this) {
        setFlags(Qt::Window | Qt::FramelessWindowHint);
        setGeometry(QGuiApplication::primaryScreen()->geometry());
    }

protected:
    void exposeEvent(QExposeEvent*) override {
        if (!isExposed()) {
            return;
        }
        backing_.resize(size());
        backing_.beginPaint(QRect(QPoint(), size()));
        QPainter(backing_.paintDevice()).fillRect(QRect(QPoint(), size()), Qt::gray);
        backing_.endPaint();
        backing_.flush(QRect(QPoint(), size()));
    }

private:
    QBackingStore backing_;
};

TEST(StageWindowTest, StageWindowIsADesktopWindowThatLetsClicksThrough) {
    std::unique_ptr<MetalStageController> stage = makeStage();
    ASSERT_NE(stage, nullptr);
    ASSERT_TRUE(waitUntil([&] { return stage->window->isExposed(); }, 30000));
    std::optional<platform::DesktopWindowState> state =
        platform::readDesktopWindowState(stage->window->winId());
    ASSERT_TRUE(state.has_value());
    EXPECT_TRUE(state->typeIsDesktop);
    EXPECT_TRUE(state->below);
    EXPECT_TRUE(state->sticky);
    EXPECT_TRUE(state->skipTaskbar);
    EXPECT_TRUE(state->skipPager);
    EXPECT_EQ(state->desktop, 0xFFFFFFFFu);
    EXPECT_EQ(state->inputShapeRectangles, 0);
    EXPECT_EQ(stage->window->geometry(), QGuiApplication::primaryScreen()->geometry());

    // A screen-saver target takes the pointer; leaving the saver gives the clicks back to the desktop.
    stage->setScreenSaverMode(true, true, false);
    EXPECT_TRUE(stage->stageView->allowDirectMouse);
    EXPECT_GT(platform::readDesktopWindowState(stage->window->winId())->inputShapeRectangles, 0);
    EXPECT_TRUE(stage->overlay.bannerVisible());
    stage->setScreenSaverMode(false, true, true);
    EXPECT_FALSE(stage->stageView->allowDirectMouse);
    EXPECT_FALSE(stage->overlay.bannerVisible());
    EXPECT_EQ(platform::readDesktopWindowState(stage->window->winId())->inputShapeRectangles, 0);

    stage->stop();
    EXPECT_EQ(stage->stageView->metalLayer.drawableSize, (StagePixelSize{2, 2}));
    EXPECT_FALSE(stage->stageView->metalLayer.hasContents);
    EXPECT_FALSE(stage->window->isVisible());
}

TEST(StageWindowTest, StageAnimatesTheSceneOnScreen) {
    std::unique_ptr<MetalStageController> stage = makeStage();
    ASSERT_NE(stage, nullptr);
    ASSERT_TRUE(waitUntil([&] { return stage->framesSubmitted >= 10; }, 60000));
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage first = screen->grabWindow(0).toImage();
    const std::uint64_t framesBefore = stage->framesSubmitted;
    // The screen is read again once the stage has drawn more frames, until the scene has moved on it.
    QImage second;
    const bool moved = waitUntil(
        [&] {
            if (stage->framesSubmitted < framesBefore + 3) {
                return false;
            }
            second = screen->grabWindow(0).toImage();
            return changedPixels(first, second) > 200;
        },
        60000);
    EXPECT_GT(litShare(first), 0.5);
    EXPECT_GT(litShare(second), 0.5);
    EXPECT_TRUE(moved) << changedPixels(first, second) << " pixels changed after "
                       << stage->framesSubmitted - framesBefore << " more frames";
}

TEST(StageWindowTest, PausedStageStopsDrawingAndShrinksItsDrawableAfterTheDelay) {
    std::unique_ptr<MetalStageController> stage = makeStage();
    ASSERT_NE(stage, nullptr);
    ASSERT_TRUE(waitUntil([&] { return stage->framesSubmitted >= 3; }, 60000));
    const StagePixelSize full = stage->stageView->metalLayer.drawableSize;
    // Paused right after a frame was handed over, which the render thread may not have drawn yet: no
    // frame of it is drawn again meanwhile in place of a late step.
    ASSERT_TRUE(waitUntil([&] { return stage->frameSlotFree(); }, 30000));
    ASSERT_TRUE(stage->renderFrame(1 / 60.0f));
    stage->externalPaused = true;
    stage->updateHaltState();
    EXPECT_TRUE(stage->displayLink->isPaused());
    const std::uint64_t frames = stage->framesSubmitted;
    const std::uint64_t standIns = stage->renderThread ? stage->renderThread->standInFramesDrawn() : 0;
    ASSERT_TRUE(waitUntil([&] { return stage->didPurgeDrawablesWhileHalted; }, 30000));
    if (stage->renderThread) {
        EXPECT_EQ(stage->renderThread->standInFramesDrawn(), standIns) << "the paused stage draws on";
    }
    EXPECT_EQ(stage->stageView->metalLayer.drawableSize.height, 540);
    // The purge draws one small frame and nothing more.
    waitUntil([] { return false; }, 300);
    EXPECT_LE(stage->framesSubmitted, frames + 1);

    stage->externalPaused = false;
    stage->updateHaltState();
    EXPECT_FALSE(stage->displayLink->isPaused());
    EXPECT_EQ(stage->stageView->metalLayer.drawableSize, full);
    EXPECT_TRUE(waitUntil([&] { return stage->framesSubmitted > frames + 3; }, 30000));
}

TEST(StageWindowTest, TickThatFindsTheRenderThreadBusyDrawsItsFrameWhenTheThreadIsDone) {
    std::unique_ptr<MetalStageController> stage = makeStage();
    ASSERT_NE(stage, nullptr);
    if (!stage->renderThread) {
        GTEST_SKIP() << "no render threads on this platform";
    }
    ASSERT_TRUE(waitUntil([&] { return stage->window->isExposed() && stage->framesSubmitted >= 3; }, 60000));
    // No clock of its own: the ticks are the test's.
    stage->displayLink->setPaused(true);
    ASSERT_TRUE(waitUntil([&] { return stage->frameSlotFree(); }, 30000));
    std::uint64_t frames = 0;
    bool deferred = false;
    for (int attempt = 0; attempt < 20 && !deferred; ++attempt) {
        ASSERT_TRUE(stage->renderFrame(1 / 60.0f));
        frames = stage->framesSubmitted;
        const bool busy = !stage->frameSlotFree();
        stage->handleDisplayLinkTick(*stage->displayLink);
        deferred = busy && stage->framesSubmitted == frames;
        ASSERT_TRUE(waitUntil([&] { return stage->frameSlotFree(); }, 30000));
    }
    ASSERT_TRUE(deferred) << "the thread was never busy at a tick";
    // The tick's frame follows the one in hand, without another tick; then nothing more.
    EXPECT_TRUE(waitUntil([&] { return stage->framesSubmitted == frames + 1; }, 30000));
    stage->finishFrames();
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(stage->framesSubmitted, frames + 1);
}

TEST(StageWindowTest, WindowCoveringTheStageHaltsItUntilItGoes) {
    std::unique_ptr<MetalStageController> stage = makeStage();
    ASSERT_NE(stage, nullptr);
    ASSERT_TRUE(waitUntil([&] { return stage->framesSubmitted >= 3; }, 60000));
    std::vector<bool> reports;
    stage->onOcclusionChanged = [&](bool hidden) { reports.push_back(hidden); };
    // The desktop worker held up, no reading of the window tree comes: the stage stops drawing when
    // the window is mapped over it all the same, and counts as hidden once the reading tells.
    std::promise<void> release;
    platform::ServiceWorker::of(platform::DesktopService::desktop)
        .post([held = release.get_future().share()] { held.wait(); });
    auto cover = std::make_unique<CoveringWindow>();
    cover->show();
    const bool haltedBeforeReading = waitUntil([&] { return stage->isHalted(); }, 30000);
    const bool hiddenBeforeReading = stage->windowOccluded;
    release.set_value();
    EXPECT_TRUE(haltedBeforeReading) << "the stage draws on until the window tree is read";
    EXPECT_FALSE(hiddenBeforeReading);
    ASSERT_TRUE(waitUntil([&] { return stage->windowOccluded; }, 30000));
    EXPECT_TRUE(stage->displayLink->isPaused());
    ASSERT_TRUE(waitUntil([&] { return stage->didPurgeDrawablesWhileHalted; }, 30000));
    EXPECT_EQ(stage->stageView->metalLayer.drawableSize.height, 320);

    cover.reset();
    ASSERT_TRUE(waitUntil([&] { return !stage->windowOccluded; }, 30000));
    EXPECT_FALSE(stage->displayLink->isPaused());
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
}

TEST(StageWindowTest, StagesDrawAgainAfterTheDeviceIsLost) {
    MetalSharedResources* gpu = MetalSharedResources::shared();
    ASSERT_NE(gpu, nullptr);
    std::unique_ptr<MetalStageController> first = makeStage(0);
    std::unique_ptr<MetalStageController> second = makeStage(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    auto settle = [&] {
        // Both slots of both stages hold a picture, no fence is pending, and the programs the frames
        // asked for are linked.
        waitUntil([&] { return first->framesSubmitted >= 6 && second->framesSubmitted >= 6; }, 60000);
        gpu->waitForBackgroundWork();
        first->finishFrames();
        second->finishFrames();
    };
    settle();
    const std::size_t objectsBefore = gpu->liveObjectCount();
    const std::uint64_t generation = gpu->deviceGeneration();
    const std::uint64_t firstFrames = first->framesSubmitted;
    const std::uint64_t secondFrames = second->framesSubmitted;

    gpu->reportDeviceLoss();
    EXPECT_TRUE(gpu->isDeviceLost());
    EXPECT_EQ(gpu->liveObjectCount(), 0u);
    EXPECT_TRUE(waitUntil(
        [&] {
            return first->framesSubmitted > firstFrames + 2 && second->framesSubmitted > secondFrames + 2;
        },
        30000));
    EXPECT_GT(gpu->deviceGeneration(), generation);
    EXPECT_FALSE(gpu->isDeviceLost());
    first->framesSubmitted = 0;
    second->framesSubmitted = 0;
    settle();
    EXPECT_EQ(gpu->liveObjectCount(), objectsBefore);
}

TEST(StageWindowTest, FramesKeepTheirColoursOnScreenAndWhenReadBack) {
    MetalSharedResources& gpu = stagetest::gpu();
    const std::filesystem::path body =
        stagetest::writeFile(stagetest::scratchFolder("colours") / "colour.fx", R"(
vec3 evalCustomScene(vec2 baseUv, vec2 fxVUv) {
    return vec3(0.8, 0.4, 0.1);
}
)");
    StagePipeline pipeline = gpu.compileSceneShader(body);
    ASSERT_NE(pipeline, nullptr);
    QScreen* screen = QGuiApplication::primaryScreen();
    SaverCapableWindow window(screen);
    window.setGeometry(screen->geometry());
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isExposed(); }, 30000));
    MetalStageView view(window);
    const bool copies = gpu.copiesFramesToBGRA;
    // Shown from the kernel's output and from its BGRA copy: red stays red, blue stays blue.
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "BGRA copy" : "kernel output");
        gpu.copiesFramesToBGRA = copy;
        StageRenderer renderer(gpu);
        renderer.setAssets(stagetest::blackAssets(pipeline));
        StageFrameInput in;
        in.bg.resolutionAndTex = {480, 270, 1, 1};
        in.particles.resAndTime = {480, 270, 0, 0};
        ASSERT_TRUE(renderer.encodeFrame(in, 480, 270));
        // 0.1 of 255 lies half-way between two levels: a driver may round it either way.
        const auto expectColour = [](QRgb p, const char* where) {
            EXPECT_NEAR(qRed(p), 204, 1) << where;
            EXPECT_NEAR(qGreen(p), 102, 1) << where;
            EXPECT_NEAR(qBlue(p), 26, 1) << where;
        };
        expectColour(renderer.readPixels().pixel(100, 100), "read back");
        ASSERT_TRUE(view.present(renderer.lastOutput(), {}, false));
        const QImage shown = screen->grabWindow(window.winId()).toImage();
        ASSERT_FALSE(shown.isNull());
        expectColour(shown.pixel(shown.width() / 2, shown.height() / 2), "on screen");
    }
    gpu.copiesFramesToBGRA = copies;
    view.releaseContext();
}

} // namespace

// A theme switch builds the new theme's assets off the main thread while the stages draw their old
// scenes; a theme whose scene does not compile, or whose backdrop is damaged, still gets its stage
// (the default scene, the black picture), with one log line for the two stages, and the old scene
// draws until the new one is put on.
TEST(StageWindowTest, ThemesThatFailToBuildAreSwitchedToWhileTwoStagesDraw) {
    struct Case {
        const char* name;
        bool brokenScene;
        bool damagedBackdrop;
    };
    const Case cases[] = {{"scene fails to compile", true, false}, {"damaged backdrop", false, true}};
    MetalSharedResources& resources = stagetest::gpu();
    std::vector<std::string> logLines;
    resources.logSink = [&logLines](const std::string& line) { logLines.push_back(line); };
    const std::filesystem::path dir = stagetest::scratchFolder("failing-theme-switch");
    std::vector<std::unique_ptr<MetalStageController>> stages;
    for (int i = 0; i < 2; ++i) {
        stages.push_back(makeStage(i));
        ASSERT_NE(stages.back(), nullptr);
    }
    const auto drawnBy = [&stages](std::uint64_t frames) {
        return std::all_of(stages.begin(), stages.end(),
                           [frames](const auto& stage) { return stage->framesSubmitted >= frames; });
    };
    ASSERT_TRUE(waitUntil([&] { return drawnBy(3); }, 60000));
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logLines.clear();
        ThemeCartridge theme = builtinTheme();
        const std::string oldId = stages.front()->simulation->cartridge.id;
        theme.id = "61-failing-" + std::to_string(++serial);
        if (c.brokenScene) {
            theme.customShaderURL = stagetest::writeFile(
                dir / "broken.fx", "vec3 evalCustomScene(vec2 a, vec2 b) { return nope; }\n");
        }
        if (c.damagedBackdrop) {
            theme.bgImageURL =
                stagetest::writeFile(dir / "damaged.jpg", std::string("\xff\xd8\xff\xe0 not a picture", 20));
        }
        int ready = 0;
        for (auto& stage : stages) {
            stage->prepareCartridge(theme, [&ready](bool loaded) {
                EXPECT_TRUE(loaded);
                ++ready;
            });
        }
        ASSERT_TRUE(waitUntil([&] { return ready == 2; }, 120000));
        std::vector<std::uint64_t> before;
        for (auto& stage : stages) {
            // The old scene draws on until the new one is put on.
            EXPECT_EQ(stage->simulation->cartridge.id, oldId);
            stage->adoptPreparedCartridge();
            EXPECT_EQ(stage->simulation->cartridge.id, theme.id);
            ASSERT_TRUE(stage->gpuAssets.has_value());
            EXPECT_FALSE(stage->gpuAssets->isUsingCustomShaderPipeline);
            EXPECT_FALSE(stage->simulation->customShaderActive);
            if (c.damagedBackdrop) {
                EXPECT_EQ(stage->gpuAssets->bgTexture, resources.fallbackBlackTexture);
            }
            before.push_back(stage->framesSubmitted);
        }
        EXPECT_TRUE(waitUntil(
            [&] {
                return stages[0]->framesSubmitted > before[0] + 2 &&
                       stages[1]->framesSubmitted > before[1] + 2;
            },
            60000))
            << "the stages draw the new theme";
        const std::size_t expectedLines = c.brokenScene ? 1 : 0;
        ASSERT_EQ(logLines.size(), expectedLines) << [&logLines] {
            std::string all;
            for (const std::string& line : logLines) {
                all += "\n  " + line;
            }
            return "logged:" + all;
        }();
        if (c.brokenScene) {
            EXPECT_EQ(logLines[0].rfind("[Nimbrel] Metal shader compile error (broken.fx): ", 0), 0u)
                << logLines[0];
            EXPECT_TRUE(resources.isFallbackCustomShader(*theme.customShaderURL));
        }
    }
    resources.logSink = nullptr;
    for (auto& stage : stages) {
        stage->stop();
    }
}

// A theme switch has the build thread make the backdrop's filtered level for the stages' frames while
// the old scenes draw (one for two stages of one size): the first frames of the new theme sample it,
// and no stage makes a level of its own as it starts drawing them.
TEST(StageWindowTest, ThemeSwitchDrawsItsFirstFramesWithTheBackdropLevelMadeBeforehand) {
    MetalSharedResources& resources = stagetest::gpu();
    std::mutex madeMutex;
    std::vector<std::pair<int, int>> made;
    std::atomic<bool> watching{false};
    resources.filteredLevelObserver = [&](int width, int height) {
        if (watching) {
            std::lock_guard lock(madeMutex);
            made.emplace_back(width, height);
        }
    };
    std::vector<std::unique_ptr<MetalStageController>> stages;
    for (int i = 0; i < 2; ++i) {
        stages.push_back(makeStage(i));
        ASSERT_NE(stages.back(), nullptr);
    }
    const auto drawnBy = [&stages](std::uint64_t frames) {
        return std::all_of(stages.begin(), stages.end(),
                           [frames](const auto& stage) { return stage->framesSubmitted >= frames; });
    };
    ASSERT_TRUE(waitUntil([&] { return drawnBy(3); }, 60000));
    // A backdrop larger than the frames, so that they sample a level of it.
    const std::filesystem::path dir = stagetest::scratchFolder("level-theme-switch");
    QImage picture(2400, 1500, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            picture.setPixel(x, y,
                             qRgb(x * 255 / picture.width(), y * 255 / picture.height(), (x ^ y) & 255));
        }
    }
    ASSERT_TRUE(picture.save(QString::fromStdString((dir / "large.png").string())));
    ThemeCartridge theme = builtinTheme();
    theme.id = "61-level-switch";
    theme.bgImageURL = dir / "large.png";
    int ready = 0;
    for (auto& stage : stages) {
        stage->prepareCartridge(theme, [&ready](bool loaded) {
            EXPECT_TRUE(loaded);
            ++ready;
        });
    }
    ASSERT_TRUE(waitUntil([&] { return ready == 2; }, 120000));
    watching = true;
    std::vector<std::uint64_t> before;
    for (auto& stage : stages) {
        stage->adoptPreparedCartridge();
        ASSERT_TRUE(stage->gpuAssets.has_value());
        const StageTexture& level = stage->gpuAssets->backdropLevel;
        ASSERT_NE(level, nullptr) << "no level made before the switch";
        const QSizeF bounds = stage->stageView->bounds();
        const std::optional<StagePixelSize> wanted =
            StageBackdropLevel::levelSize(resources, stage->gpuAssets->bgTexture, false,
                                          static_cast<float>(bounds.width() / bounds.height()),
                                          stage->stageView->metalLayer.drawableSize.width);
        ASSERT_TRUE(wanted.has_value());
        EXPECT_EQ(level->width, wanted->width);
        EXPECT_EQ(level->height, wanted->height);
        before.push_back(stage->framesSubmitted);
    }
    EXPECT_EQ(stages[0]->gpuAssets->backdropLevel, stages[1]->gpuAssets->backdropLevel)
        << "each stage had a level made";
    ASSERT_TRUE(waitUntil(
        [&] {
            return stages[0]->framesSubmitted > before[0] + 2 && stages[1]->framesSubmitted > before[1] + 2;
        },
        60000));
    for (auto& stage : stages) {
        stage->finishFrames();
    }
    watching = false;
    {
        std::lock_guard lock(madeMutex);
        EXPECT_TRUE(made.empty()) << "a stage made a level of " << made.front().first << " x "
                                  << made.front().second << " as it drew the new theme";
    }
    for (auto& stage : stages) {
        stage->stop();
    }
    resources.filteredLevelObserver = nullptr;
}

// Themes switched to and away from while the build thread is busy: a theme left before its frames'
// warm-up started costs nothing (no level of its backdrop is made), and a theme switched back to while
// its assets are cached is warmed once, its stages handed the level made the first time.
TEST(StageWindowTest, ThemeSwitchesWarmOnlyTheThemesStillWaitedFor) {
    MetalSharedResources& resources = stagetest::gpu();
    // Nothing of these themes built by an earlier test in this process.
    resources.cachedAssetsByKey.clear();
    std::vector<std::unique_ptr<MetalStageController>> stages;
    for (int i = 0; i < 2; ++i) {
        stages.push_back(makeStage(i));
        ASSERT_NE(stages.back(), nullptr);
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::all_of(stages.begin(), stages.end(),
                               [](const auto& stage) { return stage->framesSubmitted >= 3; });
        },
        60000));
    // Two backdrops larger than the frames, of other shapes, so that each has a level of its own size.
    const std::filesystem::path dir = stagetest::scratchFolder("warm-only-waited-for");
    const auto themeWith = [&](const std::string& id, int width, int height) {
        QImage picture(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                picture.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x * 3 ^ y) & 255));
            }
        }
        const std::filesystem::path file = dir / (id + ".png");
        EXPECT_TRUE(picture.save(QString::fromStdString(file.string())));
        ThemeCartridge theme = builtinTheme();
        theme.id = id;
        theme.bgImageURL = file;
        return theme;
    };
    const ThemeCartridge original = builtinTheme();
    const ThemeCartridge waited = themeWith("61-waited", 2400, 1500);
    const ThemeCartridge left = themeWith("61-left", 2000, 1600);

    // The left theme's assets built and cached, its prepare given up before they came.
    stages[0]->prepareCartridge(left, [](bool) { ADD_FAILURE() << "a prepare given up was told"; });
    stages[0]->prepareCartridge(original, [](bool) {});
    resources.waitForBackgroundWork();
    const auto cached = resources.cachedAssetsByKey.find(MetalSharedResources::assetKey(left, 0));
    ASSERT_NE(cached, resources.cachedAssetsByKey.end());
    const QSizeF bounds = stages[1]->stageView->bounds();
    const float aspect = static_cast<float>(bounds.width() / bounds.height());
    const int drawableWidth = stages[1]->stageView->metalLayer.drawableSize.width;
    const std::optional<StagePixelSize> leftLevel = StageBackdropLevel::levelSize(
        resources, cached->second.assets.bgTexture, false, aspect, drawableWidth);
    ASSERT_TRUE(leftLevel.has_value());

    // The build thread held inside the waited theme's warm-up (in its first level) while the second
    // stage switches to the left theme and away again.
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = true;
    bool held = false;
    std::vector<std::pair<int, int>> made;
    const std::thread::id mainThread = std::this_thread::get_id();
    // The build thread let go and the observer gone however the test ends.
    struct Release {
        MetalSharedResources& resources;
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& holding;
        ~Release() {
            {
                std::lock_guard lock(mutex);
                holding = false;
            }
            changed.notify_all();
            resources.waitForBackgroundWork();
            resources.filteredLevelObserver = nullptr;
        }
    } release{resources, mutex, changed, holding};
    resources.filteredLevelObserver = [&](int width, int height) {
        if (std::this_thread::get_id() == mainThread) {
            return;
        }
        std::unique_lock lock(mutex);
        made.emplace_back(width, height);
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return !holding; });
    };
    bool waitedReady = false;
    stages[0]->prepareCartridge(waited, [&](bool loaded) {
        EXPECT_TRUE(loaded);
        waitedReady = true;
    });
    ASSERT_TRUE(waitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return held;
        },
        120000));
    stages[1]->prepareCartridge(left, [](bool) { ADD_FAILURE() << "a prepare given up was told"; });
    bool originalReady = false;
    stages[1]->prepareCartridge(original, [&](bool loaded) {
        EXPECT_TRUE(loaded);
        originalReady = true;
    });
    {
        std::lock_guard lock(mutex);
        holding = false;
    }
    changed.notify_all();
    ASSERT_TRUE(waitUntil([&] { return waitedReady && originalReady; }, 120000));
    resources.waitForBackgroundWork();
    {
        std::lock_guard lock(mutex);
        for (const auto& [width, height] : made) {
            EXPECT_FALSE(width == leftLevel->width && height == leftLevel->height)
                << "a level of the theme switched away from was made";
        }
    }
    stages[0]->adoptPreparedCartridge();
    stages[1]->adoptPreparedCartridge();
    ASSERT_TRUE(stages[0]->gpuAssets.has_value());
    const StageTexture waitedLevel = stages[0]->gpuAssets->backdropLevel;
    ASSERT_NE(waitedLevel, nullptr);

    // Back to the waited theme on the second stage, of the first one's size: nothing built again.
    {
        std::lock_guard lock(mutex);
        made.clear();
    }
    bool again = false;
    stages[1]->prepareCartridge(waited, [&](bool loaded) {
        EXPECT_TRUE(loaded);
        again = true;
    });
    ASSERT_TRUE(waitUntil([&] { return again; }, 120000));
    resources.waitForBackgroundWork();
    stages[1]->adoptPreparedCartridge();
    ASSERT_TRUE(stages[1]->gpuAssets.has_value());
    EXPECT_EQ(stages[1]->gpuAssets->backdropLevel, waitedLevel) << "the level was made again";
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(made.empty()) << made.size() << " levels made for a theme warmed before";
    }
    for (auto& stage : stages) {
        stage->stop();
    }
}

// The main thread held up (a job that blocks it, as a slow call would) while two stages draw: their
// render threads keep showing frames, the last step's picture with the scene's shader clock moving on,
// until the main thread steps the scenes again.
TEST(StageWindowTest, StagesKeepDrawingWhileTheMainThreadIsHeldUp) {
    MetalSharedResources& resources = stagetest::gpu();
    std::array<std::atomic<std::uint64_t>, 2> shown{};
    resources.framePresentedObserver = [&shown](int screen) {
        if (screen >= 0 && screen < 2) {
            ++shown[static_cast<std::size_t>(screen)];
        }
    };
    std::vector<std::unique_ptr<MetalStageController>> stages;
    for (int i = 0; i < 2; ++i) {
        stages.push_back(makeStage(i));
        ASSERT_NE(stages.back(), nullptr);
        ASSERT_NE(stages.back()->renderThread, nullptr) << "the platform draws on the main thread";
    }
    ASSERT_TRUE(waitUntil([&] { return shown[0] >= 3 && shown[1] >= 3; }, 60000));
    const std::uint64_t steppedBefore = stages[0]->framesSubmitted + stages[1]->framesSubmitted;
    std::array<std::uint64_t, 2> during{};
    bool heldUp = false;
    QTimer::singleShot(0, [&] {
        // Held until both stages have shown three more frames, or for a minute at most.
        const std::array<std::uint64_t, 2> start{shown[0].load(), shown[1].load()};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline &&
               (shown[0] < start[0] + 3 || shown[1] < start[1] + 3)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        during = {shown[0] - start[0], shown[1] - start[1]};
        heldUp = true;
    });
    ASSERT_TRUE(waitUntil([&] { return heldUp; }, 120000));
    EXPECT_GE(during[0], 3u);
    EXPECT_GE(during[1], 3u);
    EXPECT_GT(stages[0]->renderThread->standInFramesDrawn() + stages[1]->renderThread->standInFramesDrawn(),
              0u);
    // The scenes step again once the main thread is free.
    EXPECT_TRUE(waitUntil(
        [&] { return stages[0]->framesSubmitted + stages[1]->framesSubmitted > steppedBefore + 4; }, 60000));
    for (auto& stage : stages) {
        stage->stop();
    }
    resources.framePresentedObserver = nullptr;
}

// A window mapped over the whole stage and gone again before the desktop worker has read the window
// tree leaves the stage unsure of what covers it: it steps no scene until the reading. The main thread
// held up meanwhile (the reading can't be applied), the render thread keeps the picture moving.
TEST(StageWindowTest, StageKeepsDrawingWhenTheMainThreadIsHeldUpWhileUnsureWhatCoversIt) {
    MetalSharedResources& resources = stagetest::gpu();
    std::atomic<std::uint64_t> shown{0};
    resources.framePresentedObserver = [&shown](int screen) {
        if (screen == 0) {
            ++shown;
        }
    };
    std::unique_ptr<MetalStageController> stage = makeStage();
    ASSERT_NE(stage, nullptr);
    ASSERT_NE(stage->renderThread, nullptr) << "the platform draws on the main thread";
    ASSERT_TRUE(waitUntil([&] { return shown >= 3 && !stage->isHalted(); }, 60000));
    std::promise<void> release;
    platform::ServiceWorker::of(platform::DesktopService::desktop)
        .post([held = release.get_future().share()] { held.wait(); });
    auto cover = std::make_unique<CoveringWindow>();
    cover->show();
    const bool doubted = waitUntil([&] { return stage->isHalted(); }, 30000);
    cover.reset();
    // The test's own thread is the main one: it holds it until the stage has shown three more frames,
    // or for a minute at most.
    const std::uint64_t start = shown;
    const std::uint64_t standInsBefore = stage->renderThread->standInFramesDrawn();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && shown < start + 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::uint64_t during = shown - start;
    release.set_value();
    ASSERT_TRUE(doubted) << "the stage draws on until the window tree is read";
    EXPECT_FALSE(stage->windowOccluded);
    EXPECT_GE(during, 3u);
    EXPECT_GT(stage->renderThread->standInFramesDrawn(), standInsBefore);
    // The reading finds nothing over it: the scene steps again.
    const std::uint64_t stepped = stage->framesSubmitted;
    EXPECT_TRUE(waitUntil([&] { return !stage->isHalted() && stage->framesSubmitted > stepped + 3; }, 60000));
    stage->stop();
    resources.framePresentedObserver = nullptr;
}
