// What a theme switch costs the engine while its stages draw.
//
// ThemeSwitchWhileStagesDraw: the engine's delegate with two 1920 x 1080 stages (an X server of its
// own, 3840 x 1080 with two RandR monitors, Mesa's software renderer, the engine's own tier there), its
// studio counted as running so that every command is answered with a snapshot. First 5 s of a quiet engine,
// then 20 theme switches between the two built-in themes, one every second, each through the tray menu's
// theme item (QAction::trigger), then 2 s more. Throughout, a 1 ms timer runs on the main thread and a thread
// of the benchmark's own hands the main thread a "requestState" command every 15 to 35 ms (as the command
// observer does with a command that arrives), one at a time, and times its answer (the command dispatched and
// its snapshot signed and posted on the session bus).
//
// Counters:
// - main_stall_max_ms: the longest time between two ticks of the 1 ms timer during the switches
//   (main_stall_p50_ms: the median over the switches of the longest such time from one switch to the
//   next, which leaves out the first builds of each theme);
// - timer_late_p99_ms: the timer's lateness (each interval past its 1 ms) at the 99th percentile,
//   during the switches (timer_late_p99_quiet_ms: in the quiet phase);
// - frame_gap_max_ratio: for each screen, the longest time between two frames shown during the
//   switches as a multiple of its median frame interval in the quiet phase, the larger of the two
//   (frame_gap_max_ms the same gap in ms, quiet_fps the slower screen's rate before the switches,
//   frame_gap_p50_ms the median over the switches and screens of the longest gap from one switch to
//   the next);
// - request_state_p90_ms and request_state_p90_quiet_ms: the command's round trip at the 90th
//   percentile during the switches and in the quiet phase, and their ratio request_state_p90_ratio;
// - kept_theme_mib: what the assets kept of the theme shown before the last one hold at the end
//   (its cached textures with their mip levels and the backdrop levels its stages drew with, less
//   what the theme on screen shares with it), from the objects' own sizes.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/engine/EngineBenchSupport.h"
#include "bench/support/Percentile.h"
#include "engine/AppDelegate.h"
#include "platform/NotificationsDBus.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"
#include "shared/link/StudioIPCCommand.h"
#include "shared/stage/MetalSharedResources.h"
#include "shared/stage/MetalStageController.h"
#include "shared/themes/ThemeResources.h"
#include "tests/engine/TrayTestSupport.h"
#include "tests/support/PrivateDisplay.h"

namespace {

using engine_bench::monotonicSeconds;
using engine_bench::runEventLoop;

constexpr int kSwitches = 20;
constexpr int kSwitchEveryMs = 1000;
constexpr double kQuietSeconds = 5;
constexpr double kAfterSeconds = 2;

using bench_support::percentile;

// The bytes of a texture with its smaller levels where it has them.
double textureBytes(const StageTextureObject& texture, bool withLevels) {
    const double level = texture.compressed ? ((texture.width + 3) / 4) * ((texture.height + 3) / 4) * 16.0
                                            : texture.width * static_cast<double>(texture.height) * 4;
    return withLevels ? level * 4 / 3 : level;
}

// What the cache keeps beyond the theme on screen: the other entries' textures, and the backdrop
// levels that theme's stages drew with (kept with them), each object counted once.
double keptThemeMiB(const MetalSharedResources& resources, const std::set<std::string>& shownKeys,
                    const std::vector<std::weak_ptr<const StageTextureObject>>& keptLevels) {
    std::set<const StageTextureObject*> shown{resources.fallbackBlackTexture.get()};
    for (const std::string& key : shownKeys) {
        if (auto entry = resources.cachedAssetsByKey.find(key); entry != resources.cachedAssetsByKey.end()) {
            const ThemeGPUAssets& a = entry->second.assets;
            shown.insert({a.bgTexture.get(), a.skyAtlasTexture.get(), a.waterAtlasTexture.get(),
                          a.underwaterAtlasTexture.get()});
        }
    }
    std::set<const StageTextureObject*> counted;
    double bytes = 0;
    const auto add = [&](const StageTexture& texture, bool withLevels) {
        if (texture != nullptr && shown.count(texture.get()) == 0 && counted.insert(texture.get()).second) {
            bytes += textureBytes(*texture, withLevels);
        }
    };
    for (const auto& [key, entry] : resources.cachedAssetsByKey) {
        if (shownKeys.count(key) == 0) {
            const ThemeGPUAssets& a = entry.assets;
            for (const StageTexture& texture :
                 {a.bgTexture, a.skyAtlasTexture, a.waterAtlasTexture, a.underwaterAtlasTexture}) {
                add(texture, resources.mipmapsEnabled);
            }
            for (const std::weak_ptr<const StageTextureObject>& level : keptLevels) {
                add(level.lock(), false);
            }
        }
    }
    return bytes / (1024.0 * 1024.0);
}

class SwitchingDelegate : public engine_bench::StageOnlyDelegate {
public:
    using StageOnlyDelegate::StageOnlyDelegate;
    bool isStudioRunning() const override { return true; }
};

// The frames the stages show, by screen, with the time each was shown (any thread).
class FrameLog {
public:
    void add(int screen) {
        const double now = monotonicSeconds();
        std::lock_guard lock(mutex_);
        times_[screen].push_back(now);
    }
    std::map<int, std::vector<double>> between(double from, double to) {
        std::lock_guard lock(mutex_);
        std::map<int, std::vector<double>> out;
        for (const auto& [screen, times] : times_) {
            for (double t : times) {
                if (t >= from && t <= to) {
                    out[screen].push_back(t);
                }
            }
        }
        return out;
    }

private:
    std::mutex mutex_;
    std::map<int, std::vector<double>> times_;
};

// "requestState" handed to the main thread from a thread of its own, one at a time, each timed until
// the main thread has answered it.
class RequestStateProbe {
public:
    explicit RequestStateProbe(AppDelegate& delegate) : delegate_(delegate) {
        thread_ = std::thread([this] { run(); });
    }
    ~RequestStateProbe() {
        stopping_ = true;
        thread_.join();
    }
    // Round trips from now on go to the switching phase's list.
    void startSwitching() { switching_ = true; }
    std::vector<double> quiet() {
        std::lock_guard lock(mutex_);
        return quiet_;
    }
    std::vector<double> switching() {
        std::lock_guard lock(mutex_);
        return switching_list_;
    }

private:
    void run() {
        std::mt19937 random(61);
        std::uniform_int_distribution<int> pause(15, 35);
        QPointer<AppDelegate> target(&delegate_);
        while (!stopping_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            auto answered = std::make_shared<std::atomic<double>>(0);
            const double sent = monotonicSeconds();
            const bool switching = switching_;
            QMetaObject::invokeMethod(
                qApp,
                [target, answered] {
                    if (target) {
                        StudioIPCCommand command;
                        command.action = "requestState";
                        target->handleStudioCommand(command);
                    }
                    answered->store(monotonicSeconds());
                },
                Qt::QueuedConnection);
            // Waits for the answer (the main thread may be stalled for a while).
            while (answered->load() == 0 && !stopping_) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (answered->load() == 0) {
                return;
            }
            std::lock_guard lock(mutex_);
            (switching ? switching_list_ : quiet_).push_back((answered->load() - sent) * 1000);
        }
    }

    AppDelegate& delegate_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> switching_{false};
    std::mutex mutex_;
    std::vector<double> quiet_;
    std::vector<double> switching_list_;
};

void ThemeSwitchWhileStagesDraw(benchmark::State& state) {
    const std::filesystem::path themes = ThemeResources::builtinThemesFolder();
    const std::optional<ThemeCartridge> first = ThemeCartridge::load(themes / "01-velmora", AppLanguage::en);
    const std::optional<ThemeCartridge> second =
        ThemeCartridge::load(themes / "04-pixel-campfire-cabin", AppLanguage::en);
    MetalSharedResources* resources = MetalSharedResources::shared();
    if (!first || !second || resources == nullptr) {
        state.SkipWithError("no built-in themes or no OpenGL 4.3");
        return;
    }
    auto screens = platform::makeQtScreens();
    if (screens->screens().size() != 2) {
        state.SkipWithError("the X server did not show two monitors");
        return;
    }
    FrameLog frames;
    resources->framePresentedObserver = [&frames](int screen) { frames.add(screen); };

    platform::UserDefaults::setStandard(platform::UserDefaults::inMemory());
    EngineEnvironment environment = engine_test::withTray({});
    environment.screens = std::move(screens);
    environment.notifications = platform::makeDBusNotificationCenter();
    environment.resourcesFolder = ThemeResources::resourcesFolder();
    const bool onSessionBus = environment.notifications != nullptr;
    auto delegate = std::make_unique<SwitchingDelegate>(std::move(environment));
    delegate->setAvailableThemes({*first, *second});
    delegate->state().activeThemeId = first->id;
    trayOf(*delegate).makeStatusIcon();
    delegate->buildStatusMenu();
    delegate->rebuildStages();
    delegate->rebuildThemeLibraryMenu();
    if (delegate->stageSet().size() != 2) {
        state.SkipWithError("no two stages");
        return;
    }
    // Past the first frames and the programs they ask for.
    runEventLoop(3);

    std::vector<double> quietLateness;
    std::vector<double> switchLateness;
    double stallMax = 0;
    double switchFrom = 0;
    double switchTo = 0;
    double quietFrom = 0;
    bool switching = false;
    int switchesMade = 0;
    std::vector<double> quietTrips;
    std::vector<double> switchTrips;
    // The longest stall from each switch to the next.
    std::vector<double> switchStalls;
    std::vector<double> switchTimes;
    // The backdrop levels the stages drew each theme with when it was last switched away from (held
    // weakly: the bench keeps none alive).
    std::map<std::string, std::vector<std::weak_ptr<const StageTextureObject>>> levelsByTheme;
    for (auto _ : state) {
        RequestStateProbe probe(*delegate);
        double lastTick = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const double now = monotonicSeconds();
            if (lastTick > 0) {
                const double ms = (now - lastTick) * 1000;
                (switching ? switchLateness : quietLateness).push_back(std::max(0.0, ms - 1));
                if (switching) {
                    stallMax = std::max(stallMax, ms);
                    if (!switchStalls.empty()) {
                        switchStalls.back() = std::max(switchStalls.back(), ms);
                    }
                }
            }
            lastTick = now;
        });
        tick.start();
        quietFrom = monotonicSeconds();
        runEventLoop(kQuietSeconds);

        switching = true;
        probe.startSwitching();
        switchFrom = monotonicSeconds();
        QTimer switcher;
        switcher.setInterval(kSwitchEveryMs);
        QObject::connect(&switcher, &QTimer::timeout, [&] {
            if (switchesMade == kSwitches) {
                switcher.stop();
                return;
            }
            const std::string next = delegate->state().activeThemeId == first->id ? second->id : first->id;
            std::vector<std::weak_ptr<const StageTextureObject>>& levels =
                levelsByTheme[delegate->state().activeThemeId];
            levels.clear();
            for (const auto& stage : delegate->stageSet()) {
                if (stage->gpuAssets) {
                    levels.push_back(stage->gpuAssets->backdropLevel);
                }
            }
            // The stall of the switch itself counts with it.
            switchStalls.push_back(0);
            switchTimes.push_back(monotonicSeconds());
            if (QAction* item = trayOf(*delegate).themeMenuItem(next)) {
                item->trigger();
            } else {
                delegate->selectThemePack(next);
            }
            ++switchesMade;
        });
        switcher.start();
        runEventLoop(kSwitches * kSwitchEveryMs / 1000.0 + kAfterSeconds);
        switchTo = monotonicSeconds();
        tick.stop();
        quietTrips = probe.quiet();
        switchTrips = probe.switching();
        state.SetIterationTime(switchTo - quietFrom);
    }

    double worstRatio = 0;
    double worstGapMs = 0;
    std::vector<double> switchGaps;
    double slowestQuietFps = 1e9;
    const auto quietFrames = frames.between(quietFrom, switchFrom);
    const auto switchFrames = frames.between(switchFrom, switchTo);
    for (int screen = 0; screen < 2; ++screen) {
        const auto quiet = quietFrames.find(screen);
        const auto during = switchFrames.find(screen);
        if (quiet == quietFrames.end() || quiet->second.size() < 3 || during == switchFrames.end()) {
            state.SkipWithError("a stage drew no frames");
            return;
        }
        std::vector<double> intervals;
        for (std::size_t i = 1; i < quiet->second.size(); ++i) {
            intervals.push_back(quiet->second[i] - quiet->second[i - 1]);
        }
        const double interval = percentile(intervals, 0.5);
        slowestQuietFps =
            std::min(slowestQuietFps, static_cast<double>(quiet->second.size()) / kQuietSeconds);
        double gap = 0;
        std::vector<double> times = during->second;
        times.insert(times.begin(), switchFrom);
        times.push_back(switchTo);
        for (std::size_t i = 1; i < times.size(); ++i) {
            gap = std::max(gap, times[i] - times[i - 1]);
        }
        worstGapMs = std::max(worstGapMs, gap * 1000);
        // Each switch's longest gap, up to the next switch.
        for (std::size_t k = 0; k < switchTimes.size(); ++k) {
            const double from = switchTimes[k];
            const double to = k + 1 < switchTimes.size() ? switchTimes[k + 1] : switchTo;
            double previous = from;
            double longest = 0;
            for (double t : during->second) {
                if (t > from && t <= to) {
                    longest = std::max(longest, t - previous);
                    previous = t;
                }
            }
            switchGaps.push_back(std::max(longest, to - previous) * 1000);
        }
        worstRatio = std::max(worstRatio, gap / interval);
    }
    const double quietTrip = percentile(quietTrips, 0.9);
    const double switchTrip = percentile(switchTrips, 0.9);
    state.counters["request_state_p90_ms"] = switchTrip;
    state.counters["request_state_p90_quiet_ms"] = quietTrip;
    state.counters["request_state_p90_ratio"] = quietTrip > 0 ? switchTrip / quietTrip : 0;
    state.counters["session_bus"] = onSessionBus ? 1 : 0;
    state.counters["switches"] = switchesMade;
    state.counters["main_stall_max_ms"] = stallMax;
    state.counters["main_stall_p50_ms"] = percentile(switchStalls, 0.5);
    state.counters["timer_late_p99_ms"] = percentile(switchLateness, 0.99);
    state.counters["timer_late_p99_quiet_ms"] = percentile(quietLateness, 0.99);
    state.counters["frame_gap_max_ms"] = worstGapMs;
    state.counters["frame_gap_max_ratio"] = worstRatio;
    state.counters["frame_gap_p50_ms"] = percentile(switchGaps, 0.5);
    state.counters["quiet_fps"] = slowestQuietFps;
    std::set<std::string> shownKeys;
    for (const auto& stage : delegate->stageSet()) {
        shownKeys.insert(MetalSharedResources::assetKey(stage->simulation->cartridge, 0));
    }
    const std::string keptTheme = delegate->state().activeThemeId == first->id ? second->id : first->id;
    state.counters["kept_theme_mib"] = keptThemeMiB(*resources, shownKeys, levelsByTheme[keptTheme]);
    levelsByTheme.clear();
    resources->framePresentedObserver = nullptr;
    delegate->tearDownStages();
}

BENCHMARK(ThemeSwitchWhileStagesDraw)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A private home, so that the pond files and caches of the run go with it.
std::filesystem::path makePrivateHome() {
    char pattern[] = "/tmp/nimbrel-themeswitch.XXXXXX";
    const std::filesystem::path root = ::mkdtemp(pattern);
    for (const char* name : {"home", "config", "data", "cache", "state"}) {
        std::filesystem::create_directories(root / name);
        std::filesystem::permissions(root / name, std::filesystem::perms::owner_all);
    }
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    ::setenv("ORVANTA_TEST_MODE", "1", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    return root;
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path home = makePrivateHome();
    int status = 0;
    {
        testsupport::PrivateDisplayOptions options;
        options.screen = "3840x1080x24";
        options.gpuShareGroup = true;
        options.sessionBus = true;
        testsupport::PrivateDisplay display(options);
        if (!display.failure().empty()) {
            std::fprintf(stderr, "no private display: %s\n", display.failure().c_str());
            return 1;
        }
        // Two 1080p monitors side by side (about 24 inches each).
        const std::string monitors = "DISPLAY=" + display.display() +
                                     " sh -c 'xrandr --setmonitor Left 1920/531x1080/299+0+0 screen && "
                                     "xrandr --setmonitor Right 1920/531x1080/299+1920+0 none'";
        if (std::system(monitors.c_str()) != 0) {
            std::fprintf(stderr, "xrandr could not set the monitors\n");
            return 1;
        }
        QApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        MetalSharedResources::releaseShared();
    }
    std::error_code error;
    std::filesystem::remove_all(home, error);
    return status;
}
