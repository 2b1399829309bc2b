// The default scene against a kernel that only copies the backdrop, at the same size, on this
// machine's GL. Each iteration draws one frame of each and waits for both; the counters give the
// median milliseconds per frame and the ratio of the medians, in wall time and in the process's CPU
// time (a software renderer's threads included), which a busy machine disturbs far less. A frame that
// another process held up moves a median little; three repetitions give the median of three such
// ratios.
// TileMergeCost: the tile lists' merges (StageTileBins::dispatchCost) against fewer (cost:25) and more
// (cost:400) at the eco tier's size: the default scene drawn by two renderers that differ only in that
// setting, one frame of each per iteration, so that a busy machine moves both alike. cpu_ratio is the
// renderer's own setting's CPU per frame over the other's (medians): under 1 where it costs less.
// StagePresent: the eco frame's present, a 1440 x 810 frame scaled onto a full-screen window (1920 x
// 1080 under make bench) and swapped; the frames come from the backdrop-copy kernel. The counters are
// the CPU milliseconds per frame of drawing it (with whatever the renderer does to the frame after the
// kernel), of presenting it, and of both; bgra:0 shows the kernel's output itself, bgra:1 its BGRA copy
// where the device makes one (MetalSharedResources::copiesFramesToBGRA).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <sys/resource.h>

#include "shared/scene/SceneSimulation.h"
#include "shared/stage/MetalSharedResources.h"
#include "shared/stage/MetalStageView.h"
#include "shared/stage/SaverCapableWindow.h"
#include "shared/stage/StageRenderer.h"
#include "shared/themes/ThemeResources.h"

namespace {

const char* kCopyKernel = R"(#version 430
layout(rgba8, binding = 0) writeonly uniform image2D outTex;
layout(binding = 1) uniform sampler2D bgTex;
void render_stage_kernel() {
    ivec2 size = imageSize(outTex);
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (p.x >= size.x || p.y >= size.y) {
        return;
    }
    vec2 uv = (vec2(p) + 0.5) / vec2(size);
    imageStore(outTex, p, vec4(texture(bgTex, uv).rgb, 1.0));
}
)";

// A theme body that shows only the backdrop: what the wrapping kernel (ripples, particles) costs.
const char* kPlainBody = R"(
vec3 evalCustomScene(vec2 baseUv, vec2 fxVUv) {
    return sampleBg(baseUv);
}
)";

double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The middle value (the mean of the two middle ones for an even count); 0 for none.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1) {
        return *middle;
    }
    return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

// Ten fish spread over the pond, each with its draw box.
std::vector<KoiInstanceGPU> someKoi(SceneSimulation& scene, float w, float h) {
    std::vector<KoiInstanceGPU> koi(10);
    const CoverUvMapping map = scene.coverMapping(w, h);
    for (int i = 0; i < 10; ++i) {
        const float u = 0.15f + 0.07f * i, v = 0.08f + 0.03f * (i % 7);
        const float b = std::max(scene.koiDepthScale(v) * 0.112f, 0.018f);
        KoiInstanceGPU& k = koi[i];
        k.pose = {u, v, 0.6f * i, 0.3f};
        k.anim = {1.0f * i, 0.4f, 0.2f, 1.0f / b};
        k.look = {1.0f + i % 7 + 0.4f, scene.koiVerticalStretch(v), 0.1f + 0.05f * (i % 4), 0};
        k.tileBounds = {2 * ((u - map.center.x) / map.scale.x + 0.5f) - 1,
                        2 * ((v - map.center.y) / map.scale.y + 0.5f) - 1,
                        2 * (b * 0.9f / (w / h) + 0.026f) / map.scale.x,
                        2 * (b * 0.9f + 0.024f) / map.scale.y};
    }
    return koi;
}

// A private folder for the shader files, so that runs side by side never write one file.
const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "nimbrel-bench-stage.XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        return made != nullptr ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
    }();
    return folder;
}

// The pond's frames as its scene steps: petals, ten fish, and two ripples started a few frames in.
class PondFrames {
public:
    PondFrames(const ThemeCartridge& cartridge, int width, int height)
        : scene_(cartridge, true, false), width_(width), height_(height) {
        koi_ = someKoi(scene_, static_cast<float>(width), static_cast<float>(height));
        for (int i = 0; i < 30; ++i) {
            scene_.step(1 / 60.0f, width_, height_);
        }
        scene_.addRipple(true, 0.4f, 0.2f, 1.0f);
        scene_.addRipple(true, 0.7f, 0.3f, 0.8f);
    }

    // The next frame's input; its records stay valid until the next call.
    StageFrameInput next() {
        const SceneFrameUniforms u = scene_.step(1 / 60.0f, width_, height_);
        StageFrameInput in;
        in.bg = u.bg;
        in.particles = u.particles;
        in.particleInstances = std::span<const ParticleInstanceGPU>(scene_.gpuInstances)
                                   .first(std::min<std::size_t>(scene_.gpuInstances.size(), 128));
        in.particles.petalTint.w = static_cast<float>(scene_.totalParticles);
        in.koi = koi_;
        in.bg.custom[0].x = static_cast<float>(koi_.size());
        return in;
    }

private:
    SceneSimulation scene_;
    int width_;
    int height_;
    std::vector<KoiInstanceGPU> koi_;
};

// range(0): width; range(1): 0 draws the default scene, 1 a plain theme body in the wrapping kernel.
void SceneVersusCopy(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const bool wrapped = state.range(1) == 1;
    const int height = width * 9 / 16;
    MetalSharedResources* gpu = MetalSharedResources::shared();
    if (gpu == nullptr) {
        state.SkipWithError("no OpenGL 4.3 context");
        return;
    }
    auto cartridge =
        ThemeCartridge::load(ThemeResources::builtinThemesFolder() / "01-velmora", AppLanguage::en);
    if (!cartridge) {
        state.SkipWithError("no built-in theme");
        return;
    }
    cartridge->weatherDefaultEnabled = true;
    auto assets = gpu->loadThemeAssets(*cartridge, ThemeResources::resourcesFolder(), 0, true, width, false);
    const auto copyFile = scratchFolder() / "copy.glsl";
    std::ofstream(copyFile) << kCopyKernel;
    StagePipeline copy = gpu->compileSceneShader(copyFile, MetalSharedResources::ShaderOrigin::builtIn);
    const auto bodyFile = scratchFolder() / "plain.fx";
    std::ofstream(bodyFile) << kPlainBody;
    StagePipeline body =
        wrapped ? gpu->compileSceneShader(bodyFile, MetalSharedResources::ShaderOrigin::builtIn) : nullptr;
    if (!assets || copy == nullptr || (wrapped && body == nullptr)) {
        state.SkipWithError("pipelines could not be built");
        return;
    }
    StageRenderer sceneRenderer(*gpu), copyRenderer(*gpu);
    ThemeGPUAssets sceneAssets = *assets;
    if (wrapped) {
        sceneAssets.computePipeline = body;
    }
    sceneRenderer.setAssets(sceneAssets);
    ThemeGPUAssets copyAssets = *assets;
    copyAssets.computePipeline = copy;
    copyRenderer.setAssets(copyAssets);
    PondFrames pond(*cartridge, width, height);
    // The driver finishes building each program at its first dispatch: frames like the measured ones
    // (particles, koi, ripples) build every program the measured frames use.
    // The first asks for the tile-list programs, linked meanwhile off the frame path.
    for (int i = 0; i < 3; ++i) {
        const StageFrameInput warm = pond.next();
        copyRenderer.encodeFrame(warm, width, height);
        sceneRenderer.encodeFrame(warm, width, height);
        copyRenderer.finish();
        sceneRenderer.finish();
        gpu->waitForBackgroundWork();
    }

    using Clock = std::chrono::steady_clock;
    std::vector<double> sceneSeconds, copySeconds, sceneCpu, copyCpu;
    for (auto _ : state) {
        const StageFrameInput in = pond.next();

        const double c0 = processCpuSeconds();
        auto t0 = Clock::now();
        copyRenderer.encodeFrame(in, width, height);
        copyRenderer.finish();
        const double c1 = processCpuSeconds();
        auto t1 = Clock::now();
        sceneRenderer.encodeFrame(in, width, height);
        sceneRenderer.finish();
        auto t2 = Clock::now();
        const double c2 = processCpuSeconds();
        copySeconds.push_back(std::chrono::duration<double>(t1 - t0).count());
        sceneSeconds.push_back(std::chrono::duration<double>(t2 - t1).count());
        copyCpu.push_back(c1 - c0);
        sceneCpu.push_back(c2 - c1);
    }
    const double sceneMs = 1000 * median(sceneSeconds), copyMs = 1000 * median(copySeconds);
    const double sceneCpuMs = 1000 * median(sceneCpu), copyCpuMs = 1000 * median(copyCpu);
    state.counters["scene_ms"] = sceneMs;
    state.counters["copy_ms"] = copyMs;
    state.counters["ratio"] = copyMs > 0 ? sceneMs / copyMs : 0;
    state.counters["scene_cpu_ms"] = sceneCpuMs;
    state.counters["copy_cpu_ms"] = copyCpuMs;
    state.counters["cpu_ratio"] = copyCpuMs > 0 ? sceneCpuMs / copyCpuMs : 0;
}

BENCHMARK(SceneVersusCopy)
    ->ArgNames({"width", "wrapped"})
    ->ArgsProduct({{640, 1920}, {0, 1}})
    ->Args({1440, 0}) // the eco tier's size on a 1920 x 1080 screen
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);

// range(0): the dispatch cost the other renderer merges the tile lists with.
void TileMergeCost(benchmark::State& state) {
    constexpr int kWidth = 1440; // the eco tier's size on a 1920 x 1080 screen
    constexpr int kHeight = 810;
    MetalSharedResources* gpu = MetalSharedResources::shared();
    if (gpu == nullptr) {
        state.SkipWithError("no OpenGL 4.3 context");
        return;
    }
    auto cartridge =
        ThemeCartridge::load(ThemeResources::builtinThemesFolder() / "01-velmora", AppLanguage::en);
    if (!cartridge) {
        state.SkipWithError("no built-in theme");
        return;
    }
    cartridge->weatherDefaultEnabled = true;
    auto assets = gpu->loadThemeAssets(*cartridge, ThemeResources::resourcesFolder(), 0, true, kWidth, false);
    if (!assets || assets->computePipeline == nullptr) {
        state.SkipWithError("the default scene could not be built");
        return;
    }
    StageRenderer tuned(*gpu), other(*gpu);
    tuned.setAssets(*assets);
    other.setAssets(*assets);
    other.tileBins().dispatchCost = static_cast<float>(state.range(0));
    PondFrames pond(*cartridge, kWidth, kHeight);
    StageRenderer* const renderers[2] = {&tuned, &other};
    const auto draw = [&](StageRenderer& renderer, const StageFrameInput& in) {
        const double c0 = processCpuSeconds();
        renderer.encodeFrame(in, kWidth, kHeight);
        renderer.finish();
        return processCpuSeconds() - c0;
    };
    // The first frames ask for the tile-list programs, linked meanwhile off the frame path; the
    // driver finishes each at its first dispatch.
    for (int i = 0; i < 3; ++i) {
        const StageFrameInput warm = pond.next();
        for (StageRenderer* renderer : renderers) {
            draw(*renderer, warm);
        }
        gpu->waitForBackgroundWork();
    }
    std::vector<double> cpu[2];
    int turn = 0;
    for (auto _ : state) {
        const StageFrameInput in = pond.next();
        // Each first in turn: neither gains from the caches the other warmed.
        const int first = turn++ % 2;
        cpu[first].push_back(draw(*renderers[first], in));
        cpu[1 - first].push_back(draw(*renderers[1 - first], in));
    }
    const double tunedMs = 1000 * median(cpu[0]), otherMs = 1000 * median(cpu[1]);
    state.counters["tuned_cpu_ms"] = tunedMs;
    state.counters["other_cpu_ms"] = otherMs;
    state.counters["cpu_ratio"] = otherMs > 0 ? tunedMs / otherMs : 0;
}

BENCHMARK(TileMergeCost)
    ->ArgName("cost")
    ->Arg(25)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);

void StagePresent(benchmark::State& state) {
    constexpr int kWidth = 1440;
    constexpr int kHeight = 810;
    constexpr int kFrames = 30;
    MetalSharedResources* gpu = MetalSharedResources::shared();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (gpu == nullptr || screen == nullptr) {
        state.SkipWithError("no OpenGL 4.3 context or no screen");
        return;
    }
    auto cartridge =
        ThemeCartridge::load(ThemeResources::builtinThemesFolder() / "01-velmora", AppLanguage::en);
    auto assets = cartridge ? gpu->loadThemeAssets(*cartridge, ThemeResources::resourcesFolder(), 0, true,
                                                   kWidth, false)
                            : std::nullopt;
    const auto copyFile = scratchFolder() / "copy.glsl";
    std::ofstream(copyFile) << kCopyKernel;
    StagePipeline copy = gpu->compileSceneShader(copyFile, MetalSharedResources::ShaderOrigin::builtIn);
    if (!assets || copy == nullptr) {
        state.SkipWithError("no built-in theme or no copy kernel");
        return;
    }
    assets->computePipeline = copy;
    StageRenderer renderer(*gpu);
    renderer.setAssets(*assets);
    StageFrameInput input;
    input.bg.resolutionAndTex = {kWidth, kHeight, static_cast<float>(assets->bgTexture->width),
                                 static_cast<float>(assets->bgTexture->height)};

    SaverCapableWindow window(screen);
    window.setGeometry(screen->geometry());
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!window.isExposed() && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    MetalStageView view(window);
    if (!window.isExposed() || !view.makeCurrent()) {
        state.SkipWithError("the window was not shown");
        return;
    }
    const bool copiesBefore = gpu->copiesFramesToBGRA;
    gpu->copiesFramesToBGRA = copiesBefore && state.range(0) == 1;
    double frameCpu = 0;
    double presentCpu = 0;
    const auto drawFrames = [&] {
        for (int i = 0; i < kFrames; ++i) {
            const double c0 = processCpuSeconds();
            renderer.encodeFrame(input, kWidth, kHeight);
            renderer.finish();
            const double c1 = processCpuSeconds();
            view.present(renderer.lastOutput(), {}, false);
            QOpenGLContext::currentContext()->functions()->glFinish();
            frameCpu += c1 - c0;
            presentCpu += processCpuSeconds() - c1;
        }
    };
    drawFrames(); // builds the programs and the driver's variants of them
    frameCpu = presentCpu = 0;
    for (auto _ : state) {
        drawFrames();
    }
    const double n = static_cast<double>(state.iterations()) * kFrames;
    state.counters["frame_cpu_ms"] = 1000 * frameCpu / n;
    state.counters["present_cpu_ms"] = 1000 * presentCpu / n;
    state.counters["cpu_ms"] = 1000 * (frameCpu + presentCpu) / n;
    view.releaseContext();
    gpu->copiesFramesToBGRA = copiesBefore;
}

BENCHMARK(StagePresent)->ArgName("bgra")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    MetalSharedResources::configureProcess();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (scratchFolder() != std::filesystem::temp_directory_path()) {
        std::error_code ec;
        std::filesystem::remove_all(scratchFolder(), ec);
    }
    return 0;
}
