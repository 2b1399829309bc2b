// What a running stage costs the engine, and how soon it shows its first frame.
//
// StageCpu/halted:1 and /halted:0: one stage on every screen, for 10 s of the event loop, every stage
// halted (paused, after its drawable purge) or visible at 30 frames per second (the eco tier); the
// counters are the process's CPU time as a share of one core (cpu_percent) and the frames the
// stages submitted (frames).
// FirstFrame: the time from starting a process to its first picture on screen, for a stage (theme
// load, shader build, the backdrop as the scene covers the screen with it) beside a bare window that
// fills itself with one colour; the counters are both times and their ratio, and the time to the first
// frame of the animated scene.
#include <benchmark/benchmark.h>

#include <QBackingStore>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/ChildProbe.h"
#include "shared/stage/MetalSharedResources.h"
#include "shared/stage/MetalStageController.h"
#include "shared/themes/ThemeResources.h"

namespace {

using benchprobe::monotonicSeconds;

double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for that long, sleeping while nothing is due (as the engine's loop does).
void runEventLoop(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

std::optional<ThemeCartridge> builtinTheme() {
    return ThemeCartridge::load(ThemeResources::builtinThemesFolder() / "01-velmora", AppLanguage::en);
}

std::vector<std::unique_ptr<MetalStageController>> stagesOnEveryScreen(const ThemeCartridge& cartridge) {
    std::vector<std::unique_ptr<MetalStageController>> stages;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i) {
        if (auto stage = MetalStageController::make(i, screens[i], i == 0, cartridge,
                                                    ThemeResources::resourcesFolder(), nullptr, nullptr)) {
            stages.push_back(std::move(stage));
        }
    }
    return stages;
}

void StageCpu(benchmark::State& state) {
    const bool halted = state.range(0) != 0;
    const std::optional<ThemeCartridge> cartridge = builtinTheme();
    if (!cartridge || MetalSharedResources::shared() == nullptr) {
        state.SkipWithError("no theme or no OpenGL 4.3");
        return;
    }
    std::vector<std::unique_ptr<MetalStageController>> stages = stagesOnEveryScreen(*cartridge);
    if (stages.empty()) {
        state.SkipWithError("no stage");
        return;
    }
    for (auto& stage : stages) {
        stage->setQualityTier("eco");
        stage->externalPaused = halted;
        stage->updateHaltState();
    }
    // Past the drawable purge of a halted stage, and past the first frames of a running one.
    runEventLoop(2);
    double cpuPercent = 0;
    double frames = 0;
    for (auto _ : state) {
        std::uint64_t before = 0;
        for (auto& stage : stages) {
            before += stage->framesSubmitted;
        }
        const double cpu0 = processCpuSeconds();
        const double wall0 = monotonicSeconds();
        runEventLoop(10);
        const double wall = monotonicSeconds() - wall0;
        std::uint64_t after = 0;
        for (auto& stage : stages) {
            after += stage->framesSubmitted;
        }
        cpuPercent = (processCpuSeconds() - cpu0) / wall * 100;
        frames = static_cast<double>(after - before);
        state.SetIterationTime(wall);
    }
    state.counters["cpu_percent"] = cpuPercent;
    state.counters["frames"] = frames;
    state.counters["stages"] = static_cast<double>(stages.size());
}
BENCHMARK(StageCpu)->ArgName("halted")->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kSecond);

// The times from starting a child of this program in probe mode to its first picture on screen and
// to its first frame of the scene; -1 when it showed none.
struct FirstFrames {
    double picture = -1;
    double scene = -1;
};

FirstFrames firstFrameOfChild(const char* mode) {
    const auto output = benchprobe::runSelf("--first-frame-probe", mode);
    double picture = 0, scene = 0;
    if (!output || std::sscanf(output->text.c_str(), "%lf %lf", &picture, &scene) != 2 || picture <= 0 ||
        scene <= 0) {
        return {};
    }
    return {picture - output->spawnedAtSeconds, scene - output->spawnedAtSeconds};
}

void FirstFrame(benchmark::State& state) {
    double bare = 0, stage = 0, scene = 0;
    int runs = 0;
    for (auto _ : state) {
        const FirstFrames b = firstFrameOfChild("bare");
        const FirstFrames s = firstFrameOfChild("stage");
        if (b.picture <= 0 || s.picture <= 0) {
            state.SkipWithError("a probe showed no frame");
            return;
        }
        bare += b.picture;
        stage += s.picture;
        scene += s.scene;
        ++runs;
        state.SetIterationTime(s.picture);
    }
    state.counters["bare_ms"] = bare / runs * 1000;
    state.counters["stage_ms"] = stage / runs * 1000;
    state.counters["ratio"] = stage / bare;
    // The first frame of the animated scene (after the backdrop), and its ratio to the bare window.
    state.counters["scene_ms"] = scene / runs * 1000;
    state.counters["scene_ratio"] = scene / bare;
}
BENCHMARK(FirstFrame)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// A window that fills itself with one colour and reports its first flush.
class BareWindow : public QWindow {
public:
    BareWindow() : backing_(this) {}
    bool shown = false;

protected:
    void exposeEvent(QExposeEvent*) override {
        if (!isExposed() || shown) {
            return;
        }
        backing_.resize(size());
        backing_.beginPaint(QRect(QPoint(), size()));
        QPainter(backing_.paintDevice()).fillRect(QRect(QPoint(), size()), QColor(20, 30, 60));
        backing_.endPaint();
        backing_.flush(QRect(QPoint(), size()));
        QGuiApplication::sync();
        shown = true;
    }

private:
    QBackingStore backing_;
};

int runProbe(const std::string& mode) {
    if (mode == "bare") {
        BareWindow window;
        window.setGeometry(QGuiApplication::primaryScreen()->geometry());
        window.show();
        while (!window.shown) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    } else {
        const std::optional<ThemeCartridge> cartridge = builtinTheme();
        if (!cartridge) {
            return 1;
        }
        auto stage = MetalStageController::make(0, QGuiApplication::primaryScreen(), true, *cartridge,
                                                ThemeResources::resourcesFolder(), nullptr, nullptr);
        if (stage == nullptr) {
            return 1;
        }
        // The clock waits while the first picture is timed, so that no scene frame is drawn in the
        // same pass of the event loop and counted with it.
        stage->displayLink->setPaused(true);
        while (!stage->stageView->metalLayer.hasContents) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        QGuiApplication::sync();
        const double firstPicture = monotonicSeconds();
        stage->displayLink->setPaused(false);
        while (stage->framesSubmitted == 0) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        QGuiApplication::sync();
        std::printf("%.6f %.6f\n", firstPicture, monotonicSeconds());
        return 0;
    }
    const double shown = monotonicSeconds();
    std::printf("%.6f %.6f\n", shown, shown);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    MetalSharedResources::configureProcess();
    QGuiApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--first-frame-probe") == 0) {
        return runProbe(argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
