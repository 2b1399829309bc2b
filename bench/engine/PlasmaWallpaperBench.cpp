// PlasmaPluginVersusStage: what showing the scene through our Plasma wallpaper plugin costs against
// the engine's own stage, at the same screen size (1280 x 800) on the same renderer (the private X
// server's Mesa). Each round runs the two one after the other, each in a child process of this program
// with an X server, a session bus and a home of its own:
//   - the stage: the engine under openbox, drawing its own stage window;
//   - the plugin: plasmashell with our plugin under kwin_x11 (its compositor on, as Plasma ships it)
//     and kded, as the Plasma desktop tests run them, the engine handing its frames to the plugin.
// Once the scene's tile programs are linked, for 20 s the engine's and plasmashell's CPU time is read
// from /proc (their children not counted), with the frames: those the engine's stages drew (from its
// state, read through a studio opened for a moment before and after), those it wrote for the plugin
// (their sequence numbers) and those plasmashell read to show (each frame file it opened and closed
// again). Counters, over all rounds:
//   stage_cpu_ms_per_frame   the engine's CPU per frame of its own stage
//   plugin_cpu_ms_per_frame  the engine's and plasmashell's CPU per frame the plugin showed
//   ratio                    the second over the first
// and the parts: each process's share, the frame rates, how often plasmashell read each frame, and the
// X server's and KWin's CPU per frame, which the goal leaves out.
#include "bench/support/BenchEngine.h"
#include "bench/support/ChildProbe.h"
#include "bench/support/InstalledEngine.h"
#include "platform/DesktopPicturesKde.h"
#include "tests/engine/DesktopTestWindows.h"
#include "tests/engine/PlasmaTestSupport.h"
#include "tests/support/PrivateDisplay.h"

#include <QGuiApplication>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using benchengine::InstalledEngine;
using benchengine::monotonicSeconds;
using benchengine::processCpuSeconds;
using benchengine::pumpUntil;

constexpr const char* kPlasmaShell = "/usr/bin/plasmashell";
constexpr double kMeasuredSeconds = 20;

// What one run measured; `failure` says why it could not.
struct Run {
    std::string failure;
    double seconds = 0;
    double engineCpu = 0;
    double shellCpu = 0;
    double serverCpu = 0;
    double compositorCpu = 0;
    double framesDrawn = 0;   // by the engine's stages
    double framesWritten = 0; // frame files for the plugin
    double framesShown = 0;   // frame files plasmashell read
    double reads = 0;         // its reads of them
};

// The files of a folder that some process opened for reading and closed again, by inotify.
class FramesRead {
public:
    explicit FramesRead(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_NOWRITE) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FramesRead() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FramesRead(const FramesRead&) = delete;
    FramesRead& operator=(const FramesRead&) = delete;

    bool watching() const { return fd_ >= 0; }

    void drain() {
        alignas(inotify_event) char buffer[16384];
        for (ssize_t got; fd_ >= 0 && (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->len > 0) {
                    const std::string name = event->name;
                    if (name.starts_with("frame-") && name.ends_with(".ppm")) {
                        names_.insert(name);
                        ++reads_;
                    }
                }
                p += sizeof(inotify_event) + event->len;
            }
        }
    }
    std::size_t count() const { return names_.size(); }
    std::size_t reads() const { return reads_; }

private:
    int fd_;
    std::size_t reads_ = 0;
    std::set<std::string> names_;
};

// The sequence number of a frame file's name ("frame-<sequence>.ppm"); -1 for none.
double frameSequence(const std::string& name) {
    unsigned long long sequence = 0;
    return std::sscanf(name.c_str(), "frame-%llu.ppm", &sequence) == 1 ? static_cast<double>(sequence) : -1;
}

double cpuOf(qint64 pid) {
    return pid > 0 ? processCpuSeconds(pid) : 0;
}

qint64 childNamed(const std::string& name) {
    const std::vector<long> found = test_support::childrenNamed(::getpid(), name);
    return found.empty() ? 0 : found.front();
}

// A new private home for one run (Mesa's shader cache stays the program's, so that later runs link
// from it): for Plasma's desktop, with Plasma's own desktop pictures and three files on the desktop.
fs::path enterHome(bool plasma) {
    const fs::path root = benchengine::makePrivateHome("nimbrel-plasma-bench");
    if (plasma) {
        plasma_test::enterPlasmaSession();
        ::setenv("XDG_SESSION_TYPE", "x11", 1);
    } else {
        for (const char* name : {"XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION", "KDE_SESSION_VERSION"}) {
            ::unsetenv(name);
        }
    }
    return root;
}

// The engine's CPU and frames for 20 s of its drawing, once its programs are linked; with `plasma`,
// plasmashell's too and the frames it read.
void measure(InstalledEngine& engine, qint64 shell, qint64 compositor, Run& run) {
    run.framesDrawn = 0;
    engine.waitUntilLinked();
    pumpUntil([] { return false; }, 2s);
    const std::optional<StudioStateSnapshot> first = engine.frameReading();
    if (!first) {
        run.failure = "no state with the stages' frames";
        return;
    }
    const double firstAt = engine.readingTime();
    pumpUntil([] { return false; }, 2s);
    const qint64 server = childNamed("Xvfb");
    std::unique_ptr<FramesRead> read;
    if (shell > 0) {
        read = std::make_unique<FramesRead>(platform::plasmaWallpaperFramesFolder(0));
        if (!read->watching()) {
            run.failure = "the frames folder cannot be watched";
            return;
        }
    }
    const double sequence0 = frameSequence(plasma_test::newestFrame());
    const double engine0 = cpuOf(engine.pid());
    const double shell0 = cpuOf(shell);
    const double server0 = cpuOf(server);
    const double compositor0 = cpuOf(compositor);
    const double wall0 = monotonicSeconds();
    pumpUntil(
        [&] {
            if (read) {
                read->drain();
            }
            return false;
        },
        std::chrono::milliseconds(static_cast<int>(kMeasuredSeconds * 1000)));
    run.seconds = monotonicSeconds() - wall0;
    run.engineCpu = cpuOf(engine.pid()) - engine0;
    run.shellCpu = cpuOf(shell) - shell0;
    run.serverCpu = cpuOf(server) - server0;
    run.compositorCpu = cpuOf(compositor) - compositor0;
    const double sequence1 = frameSequence(plasma_test::newestFrame());
    if (read) {
        read->drain();
        run.framesShown = static_cast<double>(read->count());
        run.reads = static_cast<double>(read->reads());
        run.framesWritten = sequence0 >= 0 && sequence1 >= sequence0 ? sequence1 - sequence0 : 0;
    }
    const std::optional<StudioStateSnapshot> last = engine.frameReading();
    if (!last) {
        run.failure = "no state with the stages' frames at the end";
        return;
    }
    const double span = engine.readingTime() - firstAt;
    run.framesDrawn =
        static_cast<double>(*last->stageFramesSubmitted - *first->stageFramesSubmitted) / span * run.seconds;
}

Run stageRun() {
    Run run;
    const fs::path home = enterHome(false);
    {
        desktop_test::WindowManager openbox;
        if (!openbox.running()) {
            run.failure = "openbox did not start";
        } else {
            InstalledEngine engine;
            run.failure = engine.start();
            if (run.failure.empty()) {
                measure(engine, 0, 0, run);
            }
            engine.quit();
        }
    }
    std::error_code error;
    fs::remove_all(home, error);
    return run;
}

Run pluginRun() {
    Run run;
    const fs::path home = enterHome(true);
    {
        desktop_test::WindowManager kwin({"kwin_x11"});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        std::unique_ptr<QProcess> kded = plasma_test::startProgram({plasma_test::kdedProgram()}, environment);
        std::unique_ptr<QProcess> plasma =
            plasma_test::startProgram({kPlasmaShell, "--no-respawn"}, environment);
        InstalledEngine engine;
        if (!kwin.running()) {
            run.failure = "kwin_x11 did not start";
        } else if (!plasma->waitForStarted() ||
                   !pumpUntil(
                       [] {
                           const auto answer = plasma_test::evaluate("print(desktops().length)");
                           return answer && *answer == "1" && plasma_test::wallpaper().has_value();
                       },
                       90s)) {
            run.failure = "plasmashell did not show its desktop";
        } else if (run.failure = engine.start(); run.failure.empty()) {
            if (!pumpUntil(
                    [] {
                        return plasma_test::pluginOf(plasma_test::wallpaper()) ==
                                   platform::kPlasmaWallpaperPlugin &&
                               !plasma_test::newestFrame().empty();
                    },
                    60s)) {
                run.failure = "no frame reaches our plugin";
            } else {
                measure(engine, plasma->processId(), kwin.pid(), run);
            }
        }
        engine.quit();
        plasma_test::stopProgram(plasma);
        plasma_test::stopProgram(kded);
    }
    std::error_code error;
    fs::remove_all(home, error);
    return run;
}

constexpr const char* kRunFlag = "--plasma-bench-run";

// A run as the child prints it, one line: "failure <text>" or the figures as "name=value" words.
std::string describeRun(const Run& run) {
    if (!run.failure.empty()) {
        return "failure " + run.failure;
    }
    char line[512];
    std::snprintf(line, sizeof line,
                  "seconds=%.6f engine=%.6f shell=%.6f server=%.6f compositor=%.6f drawn=%.3f written=%.3f "
                  "shown=%.3f reads=%.3f",
                  run.seconds, run.engineCpu, run.shellCpu, run.serverCpu, run.compositorCpu, run.framesDrawn,
                  run.framesWritten, run.framesShown, run.reads);
    return line;
}

Run parseRun(const std::string& text) {
    Run run;
    const auto at = text.rfind("seconds=");
    if (const auto failure = text.rfind("failure ");
        failure != std::string::npos && at == std::string::npos) {
        run.failure = text.substr(failure + 8);
        while (!run.failure.empty() && run.failure.back() == '\n') {
            run.failure.pop_back();
        }
        return run;
    }
    if (at == std::string::npos ||
        std::sscanf(
            text.c_str() + at,
            "seconds=%lf engine=%lf shell=%lf server=%lf compositor=%lf drawn=%lf written=%lf shown=%lf "
            "reads=%lf",
            &run.seconds, &run.engineCpu, &run.shellCpu, &run.serverCpu, &run.compositorCpu, &run.framesDrawn,
            &run.framesWritten, &run.framesShown, &run.reads) != 9) {
        run.failure = "the run printed no figures";
    }
    return run;
}

Run runInChild(const std::string& which) {
    const std::optional<benchprobe::ChildOutput> output = benchprobe::runSelf(kRunFlag, which);
    if (!output) {
        Run run;
        run.failure = "the run could not be started";
        return run;
    }
    return parseRun(output->text);
}

void PlasmaPluginVersusStage(benchmark::State& state) {
    if (!fs::exists(kPlasmaShell) || plasma_test::kdedProgram().isEmpty()) {
        state.SkipWithError("Plasma is not installed (Debian: plasma-workspace, plasma-desktop)");
        return;
    }
    const int rounds = static_cast<int>(state.range(0));
    Run stage;
    Run plugin;
    for (auto _ : state) {
        const double wall0 = monotonicSeconds();
        // The two alternate, so that a change in the machine's load meets both alike.
        for (int round = 0; round < rounds; ++round) {
            for (const bool throughPlugin : {false, true}) {
                const Run run = runInChild(throughPlugin ? "plugin" : "stage");
                if (!run.failure.empty()) {
                    state.SkipWithError(((throughPlugin ? "plugin: " : "stage: ") + run.failure).c_str());
                    return;
                }
                Run& sum = throughPlugin ? plugin : stage;
                sum.seconds += run.seconds;
                sum.engineCpu += run.engineCpu;
                sum.shellCpu += run.shellCpu;
                sum.serverCpu += run.serverCpu;
                sum.compositorCpu += run.compositorCpu;
                sum.framesDrawn += run.framesDrawn;
                sum.framesWritten += run.framesWritten;
                sum.framesShown += run.framesShown;
                sum.reads += run.reads;
            }
        }
        state.SetIterationTime(monotonicSeconds() - wall0);
    }
    if (stage.framesDrawn <= 0 || plugin.framesShown <= 0) {
        state.SkipWithError("no frames");
        return;
    }
    const auto perFrame = [](double cpu, double frames) { return cpu * 1000 / frames; };
    const double stageCost = perFrame(stage.engineCpu, stage.framesDrawn);
    const double pluginCost = perFrame(plugin.engineCpu + plugin.shellCpu, plugin.framesShown);
    state.counters["stage_cpu_ms_per_frame"] = stageCost;
    state.counters["plugin_cpu_ms_per_frame"] = pluginCost;
    state.counters["ratio"] = pluginCost / stageCost;
    state.counters["plugin_engine_ms_per_frame"] = perFrame(plugin.engineCpu, plugin.framesShown);
    state.counters["plugin_shell_ms_per_frame"] = perFrame(plugin.shellCpu, plugin.framesShown);
    state.counters["stage_fps"] = stage.framesDrawn / stage.seconds;
    state.counters["plugin_drawn_fps"] = plugin.framesDrawn / plugin.seconds;
    state.counters["plugin_written_fps"] = plugin.framesWritten / plugin.seconds;
    state.counters["plugin_shown_fps"] = plugin.framesShown / plugin.seconds;
    state.counters["plugin_reads_per_frame"] = plugin.reads / plugin.framesShown;
    state.counters["stage_xserver_ms_per_frame"] = perFrame(stage.serverCpu, stage.framesDrawn);
    state.counters["plugin_xserver_ms_per_frame"] = perFrame(plugin.serverCpu, plugin.framesShown);
    state.counters["plugin_kwin_ms_per_frame"] = perFrame(plugin.compositorCpu, plugin.framesShown);
}
BENCHMARK(PlasmaPluginVersusStage)
    ->ArgName("rounds")
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The child's side: "--plasma-bench-run stage|plugin" runs one on an X server and session bus of its
// own, the screen the size both draw at, and prints what it measured; Mesa's shader cache is the
// parent's, so that later runs link from it.
int runOne(int argc, char** argv, const std::string& which) {
    // The figures go to the parent's pipe alone: what this run starts writes elsewhere, so that the
    // pipe ends with this process even if one of them outlives it.
    const int result = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
    Run run;
    {
        testsupport::PrivateDisplay display({.screen = "1280x800x24", .sessionBus = true});
        if (!display.failure().empty()) {
            run.failure = display.failure();
        } else {
            QGuiApplication app(argc, argv);
            run = which == "plugin" ? pluginRun() : stageRun();
        }
    }
    const std::string line = describeRun(run) + "\n";
    const bool written = ::write(result, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(result);
    return written ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == kRunFlag) {
        return runOne(argc, argv, argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    std::string pattern = "/tmp/nimbrel-plasma-bench-cache.XXXXXX";
    const fs::path cache = ::mkdtemp(pattern.data());
    ::setenv("MESA_SHADER_CACHE_DIR", cache.c_str(), 1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code error;
    fs::remove_all(cache, error);
    return 0;
}
