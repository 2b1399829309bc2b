// The engine's stages follow the X server's monitors: the real engine on an X server of the test's
// own, monitors added, resized and removed through RandR.
#include "tests/support/ProcessTestSupport.h"

#include <gtest/gtest.h>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/DesktopWindow.h"
#include "shared/stage/StageProgramBuilder.h"
#include "tests/stage/PrivateXServer.h"

namespace {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    auto operator<=>(const Rect&) const = default;
};

// What the X server holds: its monitors, and the viewable desktop-type windows at the top level.
class XView {
public:
    explicit XView(const std::string& display) {
        connection_ = xcb_connect(display.c_str(), nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~XView() { xcb_disconnect(connection_); }

    std::multiset<Rect> monitors() const {
        std::multiset<Rect> out;
        auto* reply =
            xcb_randr_get_monitors_reply(connection_, xcb_randr_get_monitors(connection_, root_, 1), nullptr);
        if (reply == nullptr) {
            return out;
        }
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem > 0;
             xcb_randr_monitor_info_next(&it)) {
            out.insert({it.data->x, it.data->y, it.data->width, it.data->height});
        }
        std::free(reply);
        return out;
    }

    std::multiset<Rect> desktopWindows() const {
        std::multiset<Rect> out;
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        if (tree == nullptr) {
            return out;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            auto* attributes = xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
            const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!viewable) {
                continue;
            }
            const auto state = platform::readDesktopWindowState(children[i]);
            if (!state || !state->typeIsDesktop) {
                continue;
            }
            auto* geometry =
                xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, children[i]), nullptr);
            if (geometry != nullptr) {
                out.insert({geometry->x, geometry->y, geometry->width, geometry->height});
                std::free(geometry);
            }
        }
        std::free(tree);
        return out;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
};

std::string describe(const std::multiset<Rect>& rects) {
    std::string text;
    for (const Rect& r : rects) {
        text += " " + std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) +
                "+" + std::to_string(r.y);
    }
    return text.empty() ? " none" : text;
}

long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

pid_t startEngine(const std::string& display,
                  const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("DISPLAY", display.c_str(), 1);
        for (const auto& [name, value] : environment) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execl(NIMBREL_BUILD_DIR "/bin/Nimbrel", "Nimbrel", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// Whether a thread of the process has that name.
bool hasThreadNamed(pid_t pid, const std::string& name) {
    std::error_code ec;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm == name) {
            return true;
        }
    }
    return false;
}

// How an ended process ended, from its wait status.
std::string ending(int status) {
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

// The real engine on an X server of its own, and what the server shows.
struct EngineOnItsOwnServer {
    explicit EngineOnItsOwnServer(const std::string& screen,
                                  const std::vector<std::pair<std::string, std::string>>& environment = {})
        : server(screen), x(server.display()) {
        // The desktop-window reader connects to $DISPLAY.
        ::setenv("DISPLAY", server.display().c_str(), 1);
        if (!server.display().empty()) {
            engine = startEngine(server.display(), environment);
        }
    }
    // A stage on every monitor and no other.
    bool follows() { return x.desktopWindows() == x.monitors(); }
    // Whether the engine still runs; once it has ended, endStatus holds its wait status.
    bool running() {
        if (endStatus) {
            return false;
        }
        int status = 0;
        if (::waitpid(engine, &status, WNOHANG) == 0) {
            return true;
        }
        endStatus = status;
        return false;
    }
    // How the engine ended.
    std::string ended() const { return endStatus ? ending(*endStatus) : std::string("still running"); }
    // Ends the engine as the session does; whether it quit cleanly.
    bool quitsCleanly() const {
        test_support::signalProcess(engine, SIGTERM);
        int status = 0;
        ::waitpid(engine, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    stagetest::PrivateXServer server;
    XView x;
    pid_t engine = -1;
    std::optional<int> endStatus;
};

// Monitors come and go in two rounds of thirty changes, after ten that warm the engine up; the engine's
// resident memory, with only the screen's own stage up, is read before and after each round. A leak
// of the changes grows it in both rounds; what fills once (a cache, the driver's state) grows one at
// most. The scene's tile-list programs, linked as the frames first need them and bounded on their
// own, are switched off here: their linking, slow on a busy machine, would blur the measure.
TEST(StageSet, StagesFollowMonitorChangesWithoutGrowing) {
    EngineOnItsOwnServer s("1920x1080x24", {{StageProgramBuilder::kSwitchVariable, "0"}});
    ASSERT_GT(s.engine, 0);
    XView& x = s.x;
    const pid_t engine = s.engine;
    stagetest::PrivateXServer& server = s.server;
    auto follows = [&] { return s.follows(); };
    ASSERT_TRUE(stagetest::waitUntil(follows, 20000)) << "no stage on the first screen";

    std::mt19937 random(14);
    std::vector<std::string> added;
    int serial = 0;
    // Memory is compared with the same stages up: every added monitor gone again (each removal one
    // more change), the screen's own stage alone.
    auto settledResidentKiB = [&] {
        while (!added.empty()) {
            EXPECT_EQ(stagetest::runOnDisplay(server.display(), "xrandr --delmonitor " + added.back()), 0);
            added.pop_back();
            EXPECT_TRUE(stagetest::waitUntil(follows, 20000));
        }
        EXPECT_FALSE(hasThreadNamed(engine, StageProgramBuilder::kThreadName)) << "programs were linked";
        return residentKiB(engine);
    };
    auto change = [&](int number) {
        const int kind = added.empty() ? 0 : added.size() >= 3 ? 2 : static_cast<int>(random() % 3);
        std::string command;
        if (kind == 2) {
            command = "xrandr --delmonitor " + added.back();
            added.pop_back();
        } else {
            const int w = 320 + static_cast<int>(random() % 5) * 80;
            const int h = 240 + static_cast<int>(random() % 4) * 60;
            const int left = static_cast<int>(random() % (1920 - w));
            const int top = static_cast<int>(random() % (1080 - h));
            // A monitor's size changes as one monitor giving way to another at the new size: the server
            // changes no monitor in place, and Qt reports a monitor given again under its old name as
            // neither gone nor changed.
            const std::string name = "Stage" + std::to_string(++serial);
            command = "xrandr --setmonitor " + name + " " + std::to_string(w) + "/100x" + std::to_string(h) +
                      "/60+" + std::to_string(left) + "+" + std::to_string(top) + " none";
            if (kind == 1) {
                const std::size_t old = random() % added.size();
                command += " && xrandr --delmonitor " + added[old];
                added.erase(added.begin() + static_cast<std::ptrdiff_t>(old));
            }
            added.push_back(name);
        }
        EXPECT_EQ(stagetest::runOnDisplay(server.display(), command), 0) << command;
        EXPECT_TRUE(stagetest::waitUntil([&] { return !s.running() || follows(); }, 20000))
            << "after change " << number << ": " << command << "\nmonitors:" << describe(x.monitors())
            << "\nstages:" << describe(x.desktopWindows());
        return s.running();
    };

    constexpr int kWarmUp = 10;
    constexpr int kRound = 30;
    constexpr long kAllowanceKiB = 4096;
    int number = 0;
    for (; number < kWarmUp; ++number) {
        ASSERT_TRUE(change(number + 1)) << "the engine ended at change " << number + 1 << ", " << s.ended();
    }
    std::vector<long> resident = {settledResidentKiB()};
    for (int round = 1; round <= 2; ++round) {
        for (int i = 0; i < kRound; ++i, ++number) {
            ASSERT_TRUE(change(number + 1))
                << "the engine ended at change " << number + 1 << ", " << s.ended();
        }
        resident.push_back(settledResidentKiB());
        std::printf("round %d (changes %d to %d): resident %ld KiB before, %ld KiB after (%+ld KiB)\n", round,
                    number - kRound + 1, number, resident[round - 1], resident[round],
                    resident[round] - resident[round - 1]);
    }
    const long growth = std::min(resident[1] - resident[0], resident[2] - resident[1]);
    EXPECT_LE(growth, kAllowanceKiB) << "resident " << resident[0] << ", " << resident[1] << " and "
                                     << resident[2] << " KiB after 10, 40 and 70 changes";
    EXPECT_TRUE(s.quitsCleanly());
}

// The screen's only monitor replaced by a new one, again and again: each time the screen the engine
// draws on goes away (its windows and offscreen surfaces recreated on the placeholder screen) and a new
// one comes. The engine stays up and its stage follows the new monitor.
TEST(StageSet, TheEngineOutlivesItsOnlyMonitorBeingReplaced) {
    EngineOnItsOwnServer s("1280x800x24");
    ASSERT_GT(s.engine, 0);
    ASSERT_TRUE(stagetest::waitUntil([&] { return s.follows(); }, 20000)) << "no stage on the first screen";
    for (int replacement = 1; replacement <= 8; ++replacement) {
        const std::string command =
            "xrandr --setmonitor Only" + std::to_string(replacement) + " 1280/339x800/212+0+0 screen";
        ASSERT_EQ(stagetest::runOnDisplay(s.server.display(), command), 0) << command;
        ASSERT_TRUE(stagetest::waitUntil([&] { return !s.running() || s.follows(); }, 20000))
            << "after replacement " << replacement << "\nmonitors:" << describe(s.x.monitors())
            << "\nstages:" << describe(s.x.desktopWindows());
        ASSERT_TRUE(s.running()) << "the engine ended at replacement " << replacement << ", " << s.ended();
    }
    EXPECT_TRUE(s.quitsCleanly());
}

} // namespace

#include <QGuiApplication>
#include <QImage>

#include <atomic>
#include <memory>

#include "engine/AppDelegate.h"
#include "platform/UserDefaults.h"
#include "shared/stage/MetalSharedResources.h"
#include "shared/stage/MetalStageController.h"
#include "shared/themes/ThemeResources.h"
#include "tests/stage/StageTestSupport.h"

namespace {

// The delegate with the desktop pictures left alone: this test is about the stages.
class StageOnlyDelegate : public AppDelegate {
public:
    using AppDelegate::AppDelegate;
    void applyThemeToScreens() override {}
};

TEST(StageSet, SettingsPushClampsSceneValuesAndFollowsTierAndPause) {
    stagetest::PrivateXServer server;
    ASSERT_FALSE(server.display().empty());
    ::setenv("DISPLAY", server.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    MetalSharedResources::configureProcess();
    int argc = 1;
    char name[] = "stage_set_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    platform::UserDefaults::setStandard(platform::UserDefaults::inMemory());

    EngineEnvironment environment;
    environment.screens = platform::makeQtScreens();
    environment.resourcesFolder = ThemeResources::resourcesFolder();
    StageOnlyDelegate delegate(std::move(environment));
    std::optional<ThemeCartridge> theme =
        ThemeCartridge::load(ThemeResources::builtinThemesFolder() / "01-velmora", AppLanguage::en);
    ASSERT_TRUE(theme.has_value());
    delegate.setAvailableThemes({*theme});
    delegate.state().activeThemeId = theme->id;
    delegate.state().mixerConfig.rainRippleStrength = 4.0;
    delegate.state().mixerConfig.petalSizeScale = 0.1;
    delegate.state().currentPresetIdx = -1;
    delegate.rebuildStages();
    ASSERT_EQ(delegate.stageSet().size(), 1u);
    MetalStageController& stage = *delegate.stageSet().front();
    const SceneSimulation& scene = *stage.simulation;
    EXPECT_EQ(scene.rainRippleStrength, static_cast<float>(kRainRippleStrengthSceneRange.maximum));
    EXPECT_EQ(scene.petalSizeScale, static_cast<float>(kPetalSizeScaleSceneRange.minimum));
    EXPECT_EQ(scene.presetIndex, 0);
    EXPECT_EQ(stage.showClockInDesktop, delegate.state().desktopClockEnabled);
    EXPECT_FALSE(stage.isHalted());

    // On a software renderer (as Xvfb's Mesa is) with no tier picked the stage runs eco at the
    // low-power pace; a picked tier holds, the default one too.
    const bool software = MetalSharedResources::shared()->isSoftwareRenderer();
    EXPECT_EQ(delegate.state().softwareRenderer, software);
    EXPECT_EQ(stage.qualityTier, software ? "eco" : delegate.state().qualityTier);
    EXPECT_EQ(stage.lowPowerPace, software);
    if (software) {
        EXPECT_EQ(stage.displayLink->preferredFrameRateRange().preferred, 20);
    }
    delegate.state().qualityTierChosen = true;
    delegate.applySettings(stage, true);
    EXPECT_EQ(stage.qualityTier, delegate.state().qualityTier);
    EXPECT_FALSE(stage.lowPowerPace);

    // On battery with a policy every stage runs eco; without one the chosen tier stays.
    delegate.state().mixerConfig.rainRippleStrength = 0;
    delegate.state().runningOnBatteryPower = true;
    delegate.state().batterySaverPolicy = 1;
    delegate.applySettings(stage, true);
    EXPECT_EQ(scene.rainRippleStrength, static_cast<float>(kRainRippleStrengthSceneRange.minimum));
    EXPECT_EQ(stage.qualityTier, "eco");
    EXPECT_EQ(scene.qualityDetail, 0);
    delegate.state().batterySaverPolicy = 0;
    delegate.applySettings(stage, true);
    EXPECT_EQ(stage.qualityTier, delegate.state().qualityTier);

    // The pause halts the stage; the same screens re-attach the stage instead of rebuilding it.
    delegate.sessionPower().setManualPaused(true);
    delegate.applySettings(stage, false);
    EXPECT_TRUE(stage.externalPaused);
    EXPECT_TRUE(stage.displayLink->isPaused());
    delegate.handleScreenParametersChange();
    ASSERT_EQ(delegate.stageSet().size(), 1u);
    EXPECT_EQ(delegate.stageSet().front().get(), &stage);

    delegate.tearDownStages();
    EXPECT_TRUE(delegate.stageSet().empty());
}

// Themes tried one after another, as in the gallery, while the stage draws: back to the theme shown
// just before, the stage takes that theme's textures, pipeline and backdrop level as they were made
// the first time (nothing decoded, linked or filtered again); a theme shown two switches before has
// its assets dropped.
TEST(StageSet, SwitchingBackToTheThemeShownJustBeforeTakesItsAssetsFromTheCache) {
    stagetest::PrivateXServer server;
    ASSERT_FALSE(server.display().empty());
    ::setenv("DISPLAY", server.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    MetalSharedResources::configureProcess();
    int argc = 1;
    char name[] = "stage_set_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    platform::UserDefaults::setStandard(platform::UserDefaults::inMemory());
    MetalSharedResources* resources = MetalSharedResources::shared();
    ASSERT_NE(resources, nullptr);

    const std::filesystem::path builtin = ThemeResources::builtinThemesFolder();
    const std::optional<ThemeCartridge> a = ThemeCartridge::load(builtin / "01-velmora", AppLanguage::en);
    const std::optional<ThemeCartridge> b =
        ThemeCartridge::load(builtin / "04-pixel-campfire-cabin", AppLanguage::en);
    ASSERT_TRUE(a && b);
    // A third theme: the first one's scene over a backdrop of its own.
    const std::filesystem::path dir = stagetest::scratchFolder("switch-back");
    QImage picture(1600, 1000, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            picture.setPixel(x, y,
                             qRgb(x * 255 / picture.width(), (x ^ y) & 255, y * 255 / picture.height()));
        }
    }
    ASSERT_TRUE(picture.save(QString::fromStdString((dir / "third.png").string())));
    ThemeCartridge c = *a;
    c.id = "61-third";
    c.bgImageURL = dir / "third.png";

    EngineEnvironment environment;
    environment.screens = platform::makeQtScreens();
    environment.resourcesFolder = ThemeResources::resourcesFolder();
    StageOnlyDelegate delegate(std::move(environment));
    delegate.setAvailableThemes({*a, *b, c});
    // Launched with the second theme, whose stages make their backdrop level as they first draw:
    // every theme below is switched to.
    delegate.state().activeThemeId = b->id;
    delegate.rebuildStages();
    ASSERT_FALSE(delegate.stageSet().empty());
    const StageSet& stages = delegate.stageSet();

    std::atomic<int> levelsMade{0};
    resources->filteredLevelObserver = [&levelsMade](int, int) { ++levelsMade; };
    struct Unobserve {
        MetalSharedResources& resources;
        ~Unobserve() {
            resources.waitForBackgroundWork();
            resources.filteredLevelObserver = nullptr;
        }
    } unobserve{*resources};

    // What each theme's stages were handed when it was shown, held weakly: the cache alone keeps
    // a theme's objects once the stages show another.
    struct Shown {
        std::string key;
        std::vector<std::weak_ptr<const StageTextureObject>> textures;
        std::weak_ptr<const StagePipelineObject> pipeline;
    };
    const auto drawing = [&](const std::string& id) {
        std::vector<std::uint64_t> before;
        for (const auto& stage : stages) {
            before.push_back(stage->framesSubmitted);
        }
        return stagetest::waitUntil(
            [&] {
                for (std::size_t i = 0; i < stages.size(); ++i) {
                    if (stages[i]->simulation->cartridge.id != id || !stages[i]->gpuAssets ||
                        stages[i]->framesSubmitted < before[i] + 3) {
                        return false;
                    }
                }
                return true;
            },
            120000);
    };
    const auto current = [&] {
        Shown shown;
        if (stages.front()->gpuAssets) {
            const ThemeGPUAssets& assets = *stages.front()->gpuAssets;
            shown.key = MetalSharedResources::assetKey(stages.front()->simulation->cartridge, 0);
            shown.textures = {assets.bgTexture, assets.backdropLevel};
            shown.pipeline = assets.computePipeline;
        }
        return shown;
    };
    const auto switchTo = [&](const ThemeCartridge& theme) {
        delegate.selectThemePack(theme.id);
        EXPECT_TRUE(drawing(theme.id)) << "the stages did not come to draw " << theme.id;
        return current();
    };
    const auto same = [](const Shown& first, const Shown& again) {
        if (first.pipeline.lock() != again.pipeline.lock()) {
            return false;
        }
        for (std::size_t i = 0; i < first.textures.size(); ++i) {
            if (first.textures[i].lock() != again.textures[i].lock()) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(drawing(b->id));
    const Shown firstA = switchTo(*a);
    const Shown firstB = switchTo(*b);
    ASSERT_FALSE(firstA.textures.front().expired()) << "the theme shown before lost its assets";
    for (const auto& [theme, first] : {std::pair{&*a, &firstA}, std::pair{&*b, &firstB}}) {
        resources->waitForBackgroundWork();
        levelsMade = 0;
        const Shown again = switchTo(*theme);
        resources->waitForBackgroundWork();
        EXPECT_TRUE(same(*first, again)) << theme->id << ", switched back to, was loaded again";
        EXPECT_EQ(levelsMade.load(), 0) << theme->id << ", switched back to, had a backdrop level made again";
    }

    // A third theme: the one shown before it stays cached, the one before that goes.
    const Shown third = switchTo(c);
    std::set<std::string> cached;
    for (const auto& [key, entry] : resources->cachedAssetsByKey) {
        cached.insert(key);
    }
    EXPECT_EQ(cached, (std::set<std::string>{third.key, firstB.key}));
    EXPECT_TRUE(stagetest::waitUntil([&] { return firstA.textures.front().expired(); }, 60000))
        << "the assets of the theme shown two switches before are still held";
    EXPECT_FALSE(firstB.textures.front().expired());

    delegate.tearDownStages();
}

} // namespace
