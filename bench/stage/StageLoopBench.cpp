// What a running stage costs the engine, and how soon it shows its first frame.
//
// StageCpu/halted:1 and /halted:0: one stage on every screen, for 10 s of the event loop, every stage
// halted (paused, after its drawable purge) or visible at 30 frames per second (the eco tier); the
// counters are the process's CPU time as a share of one core (cpu_percent) and the frames the
// stages submitted (frames).
// VideoWallpaperRatio: the same stages at the eco tier beside a video wallpaper: mpv playing a 1080p30
// H.264 loop made from the scene's own frames with its OpenGL output (--vo=gpu --gpu-context=x11egl),
// full screen on the same X server and renderer, one after the other for 10 s each; the counters are
// each one's CPU time per frame shown and their ratio (the stage's over mpv's). Needs mpv.
// FirstFrame: the time from starting a process to its first picture on screen, for a stage (theme
// load, shader build, the backdrop as the scene covers the screen with it) beside a bare window that
// fills itself with one colour; the counters are both times and their ratio, and the time to the first
// frame of the animated scene.
#include <benchmark/benchmark.h>

#include <QBackingStore>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <sys/resource.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/ChildProbe.h"
#include "shared/scene/SceneSimulation.h"
#include "shared/stage/MetalSharedResources.h"
#include "shared/stage/MetalStageController.h"
#include "shared/stage/StageRenderer.h"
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

// What the stages did over that long a run of the event loop.
struct StageRun {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    std::uint64_t frames = 0;
};

StageRun runStages(const std::vector<std::unique_ptr<MetalStageController>>& stages, double seconds) {
    std::uint64_t before = 0;
    for (const auto& stage : stages) {
        before += stage->framesSubmitted;
    }
    const double cpu0 = processCpuSeconds();
    const double wall0 = monotonicSeconds();
    runEventLoop(seconds);
    StageRun run;
    run.wallSeconds = monotonicSeconds() - wall0;
    run.cpuSeconds = processCpuSeconds() - cpu0;
    for (const auto& stage : stages) {
        run.frames += stage->framesSubmitted;
    }
    run.frames -= before;
    return run;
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
    // Past the drawable purge of a halted stage, and past the first frames of a running one and the
    // programs they asked for.
    runEventLoop(2);
    MetalSharedResources::shared()->waitForBackgroundWork();
    double cpuPercent = 0;
    double frames = 0;
    for (auto _ : state) {
        const StageRun run = runStages(stages, 10);
        cpuPercent = run.cpuSeconds / run.wallSeconds * 100;
        frames = static_cast<double>(run.frames);
        state.SetIterationTime(run.wallSeconds);
    }
    state.counters["cpu_percent"] = cpuPercent;
    state.counters["frames"] = frames;
    state.counters["stages"] = static_cast<double>(stages.size());
}
BENCHMARK(StageCpu)->ArgName("halted")->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kSecond);

// Thirty frames of the scene at 1920 x 1080, 1/30 s apart, as frame-NN.png in the folder.
bool writeSceneFrames(const ThemeCartridge& cartridge, const QString& folder) {
    MetalSharedResources* gpu = MetalSharedResources::shared();
    constexpr int kWidth = 1920, kHeight = 1080;
    auto assets = gpu->loadThemeAssets(cartridge, ThemeResources::resourcesFolder(), 0, true, kWidth, false);
    if (!assets) {
        return false;
    }
    SceneSimulation scene(cartridge, true, false);
    StageRenderer renderer(*gpu);
    renderer.setAssets(*assets);
    for (int i = 0; i < 60; ++i) {
        scene.step(1 / 30.0f, kWidth, kHeight);
    }
    for (int i = 0; i < 30; ++i) {
        if (!renderer.renderFrame(scene, 1 / 30.0f, kWidth, kHeight, kWidth, kHeight)) {
            return false;
        }
        const QImage frame = renderer.readPixels();
        if (frame.isNull() || !frame.save(folder + QString::asprintf("/frame-%02d.png", i))) {
            return false;
        }
    }
    return true;
}

// The process's CPU seconds from /proc; -1 when it can't be read.
double childCpuSeconds(qint64 pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos) {
        return -1;
    }
    // After the command's closing parenthesis: state (field 3) ... utime (14), stime (15).
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void VideoWallpaperRatio(benchmark::State& state) {
    const QString mpv = QStandardPaths::findExecutable("mpv");
    const std::optional<ThemeCartridge> cartridge = builtinTheme();
    if (mpv.isEmpty()) {
        state.SkipWithError("mpv is not installed (scripts/deps/bench.txt)");
        return;
    }
    if (!cartridge || MetalSharedResources::shared() == nullptr) {
        state.SkipWithError("no theme or no OpenGL 4.3");
        return;
    }
    QTemporaryDir folder;
    if (!folder.isValid() || !writeSceneFrames(*cartridge, folder.path())) {
        state.SkipWithError("the scene's frames could not be written");
        return;
    }
    const QString video = folder.filePath("loop.mp4");
    QProcess encode;
    encode.start(mpv, {"--no-config", "--really-quiet", "mf://" + folder.filePath("frame-*.png"),
                       "--mf-fps=30", "--vf=format=yuv420p", "--ovc=libx264",
                       "--ovcopts=preset=medium,crf=20", "--of=mp4", "--o=" + video});
    if (!encode.waitForFinished(300000) || encode.exitCode() != 0 || !QFileInfo(video).isFile()) {
        state.SkipWithError("mpv could not encode the loop");
        return;
    }
    double ratio = 0, stagePerFrame = 0, videoPerFrame = 0, videoFrames = 0;
    for (auto _ : state) {
        StageRun stage;
        {
            std::vector<std::unique_ptr<MetalStageController>> stages = stagesOnEveryScreen(*cartridge);
            for (auto& s : stages) {
                s->setQualityTier("eco");
            }
            runEventLoop(2);
            stage = runStages(stages, 10);
        }
        QProcess player;
        player.setProcessChannelMode(QProcess::MergedChannels);
        player.start(mpv, {"--no-config", "--loop=inf", "--vo=gpu", "--gpu-context=x11egl", "--fs",
                           "--no-audio", "--no-osc", "--term-status-msg=dropped ${frame-drop-count}", video});
        if (!player.waitForStarted(10000)) {
            state.SkipWithError("mpv did not start");
            return;
        }
        runEventLoop(2);
        const double cpu0 = childCpuSeconds(player.processId());
        const double wall0 = monotonicSeconds();
        const QByteArray early = player.readAll();
        runEventLoop(10);
        const double cpu1 = childCpuSeconds(player.processId());
        const double wall = monotonicSeconds() - wall0;
        const QByteArray late = player.readAll();
        player.terminate();
        player.waitForFinished(5000);
        const auto lastDrops = [](const QByteArray& text) {
            const int at = text.lastIndexOf("dropped ");
            return at < 0 ? 0.0
                          : QString::fromUtf8(text.mid(at + 8, 12))
                                .split(QRegularExpression("[^0-9]"))
                                .front()
                                .toDouble();
        };
        videoFrames = std::max(1.0, 30 * wall - (lastDrops(early + late) - lastDrops(early)));
        if (cpu0 < 0 || cpu1 < 0 || stage.frames == 0) {
            state.SkipWithError("a player or stage measured nothing");
            return;
        }
        stagePerFrame = stage.cpuSeconds / static_cast<double>(stage.frames);
        videoPerFrame = (cpu1 - cpu0) / videoFrames;
        ratio = stagePerFrame / videoPerFrame;
        state.SetIterationTime(stage.wallSeconds + wall);
    }
    state.counters["stage_cpu_ms_per_frame"] = stagePerFrame * 1000;
    state.counters["video_cpu_ms_per_frame"] = videoPerFrame * 1000;
    state.counters["video_frames"] = videoFrames;
    state.counters["ratio"] = ratio;
}
BENCHMARK(VideoWallpaperRatio)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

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
