// nimbrel_render_frame: renders frames of a built-in theme offscreen and saves them as PNG files.
//   nimbrel_render_frame [--theme ID] [--size WxH] [--frames N] [--every K] [--koi N] [--rain X]
//                        [--ripples] [--crop X,Y,W,H] [--seed N] [--out DIR]
// Frames are stepped at 60 per second; every K-th frame is saved as DIR/frame-NNNN.png. Where the
// scene's own school is empty, --koi puts N fish swimming in loops into the records. With --seed the
// scene draws its random numbers from that seed, so two runs draw the same frames (for comparing costs).
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "shared/scene/SceneRandomSource.h"
#include "shared/scene/SceneSimulation.h"
#include "shared/stage/MetalSharedResources.h"
#include "shared/stage/StageRenderer.h"
#include "shared/themes/ThemeResources.h"

namespace {

void fillLoopingKoi(SceneSimulation& scene, std::vector<KoiInstanceGPU>& koi, std::vector<SceneFloat4>& bites,
                    int count, float t, float shaderTime, float w, float h) {
    koi.assign(static_cast<std::size_t>(count), KoiInstanceGPU{});
    bites.clear();
    const CoverUvMapping map = scene.coverMapping(w, h);
    const float aspect = w / std::max(h, 1.0f);
    const float horizon = scene.cartridge.horizonUv;
    for (int i = 0; i < count; ++i) {
        const float phase = static_cast<float>(i) * 2.399f;
        const float radius = 0.05f + 0.03f * static_cast<float>(i % 3);
        const float speed = 0.23f + 0.05f * static_cast<float>(i % 4);
        const float cu = 0.25f + 0.5f * std::fmod(static_cast<float>(i) * 0.618f, 1.0f);
        const float cv = 0.10f + (horizon - 0.22f) * std::fmod(static_cast<float>(i) * 0.382f + 0.2f, 1.0f);
        const float angle = phase + t * speed * (i % 2 == 0 ? 1.0f : -1.0f);
        const float stretch = scene.koiVerticalStretch(cv);
        const float u = cu + radius * std::cos(angle) / aspect;
        const float v = cv + radius * std::sin(angle) / stretch;
        // Heading along the loop: the tangent of the circle in (u * aspect, v * stretch) space.
        const float du = -std::sin(angle) * (i % 2 == 0 ? 1.0f : -1.0f);
        const float dv = std::cos(angle) * (i % 2 == 0 ? 1.0f : -1.0f);
        const float heading = std::atan2(du, dv);
        const float size = 0.8f + 0.35f * static_cast<float>(i % 3);
        const float b = std::max(scene.koiDepthScale(v) * 0.112f * size, 0.018f);
        KoiInstanceGPU& k = koi[static_cast<std::size_t>(i)];
        const float turn = 0.35f * (i % 2 == 0 ? 1.0f : -1.0f);
        k.pose = {u, v, heading, turn * 1.2f};
        k.anim = {t * 7.0f + phase, 0.35f, turn, 1.0f / b};
        const float species = static_cast<float>(i % 7 + 1);
        k.look = {(i % 3 == 1 ? -1.0f : 1.0f) * (species + 0.3f), stretch,
                  0.08f + 0.25f * static_cast<float>(i % 3), 0.0f};
        const float half = 0.9f * b;
        k.tileBounds = {2.0f * ((u - map.center.x - map.parallaxShift.x) / map.scale.x + 0.5f) - 1.0f,
                        2.0f * ((v - map.center.y - map.parallaxShift.y) / map.scale.y + 0.5f) - 1.0f,
                        2.0f * (half / aspect + 0.026f) / map.scale.x, 2.0f * (half + 0.024f) / map.scale.y};
        if (i == 0) {
            const float age = std::fmod(t, 2.0f);
            k.look.w = age < 0.4f ? std::sin(age / 0.4f * 1.57f) : 0.0f;
            bites.push_back({u + std::sin(heading) * b * 0.3f / aspect,
                             v + std::cos(heading) * b * 0.3f / stretch, shaderTime - age, size});
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    MetalSharedResources::configureProcess();
    QGuiApplication app(argc, argv);
    std::string themeId = "01-velmora";
    int width = 960, height = 540, frames = 90, every = 30, fakeKoi = 6;
    float rain = -1;
    bool ripples = false;
    QRect crop;
    QString out = "frames";
    SceneEnvironment environment;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--theme") {
            themeId = next();
        } else if (arg == "--size") {
            std::sscanf(next().c_str(), "%dx%d", &width, &height);
        } else if (arg == "--frames") {
            frames = std::atoi(next().c_str());
        } else if (arg == "--every") {
            every = std::max(1, std::atoi(next().c_str()));
        } else if (arg == "--koi") {
            fakeKoi = std::atoi(next().c_str());
        } else if (arg == "--rain") {
            rain = static_cast<float>(std::atof(next().c_str()));
        } else if (arg == "--ripples") {
            ripples = true;
        } else if (arg == "--crop") {
            int x = 0, y = 0, cw = 0, ch = 0;
            std::sscanf(next().c_str(), "%d,%d,%d,%d", &x, &y, &cw, &ch);
            crop = QRect(x, y, cw, ch);
        } else if (arg == "--seed") {
            environment.random =
                std::make_shared<SeededSceneRandomSource>(std::strtoull(next().c_str(), nullptr, 10));
        } else if (arg == "--out") {
            out = QString::fromStdString(next());
        }
    }
    MetalSharedResources* gpu = MetalSharedResources::shared();
    if (gpu == nullptr) {
        std::fprintf(stderr, "no OpenGL 4.3 context\n");
        return 1;
    }
    gpu->logSink = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    const auto folder = ThemeResources::builtinThemesFolder() / themeId;
    std::optional<ThemeCartridge> cartridge = ThemeCartridge::load(folder, AppLanguage::en);
    if (!cartridge) {
        std::fprintf(stderr, "no theme at %s\n", folder.c_str());
        return 1;
    }
    if (rain >= 0) {
        cartridge->weatherDefaultEnabled = rain > 0;
    }
    std::optional<ThemeGPUAssets> assets = gpu->loadThemeAssets(*cartridge, ThemeResources::resourcesFolder(),
                                                                0, true, std::max(width, height), false);
    if (!assets) {
        std::fprintf(stderr, "the theme's pipeline could not be built\n");
        return 1;
    }
    SceneSimulation scene(*cartridge, true, false, environment);
    if (rain >= 0) {
        scene.rainIntensity = rain;
    }
    StageRenderer renderer(*gpu);
    renderer.setAssets(*assets);
    QDir().mkpath(out);
    std::vector<KoiInstanceGPU> koi;
    std::vector<SceneFloat4> bites;
    const float dt = 1.0f / 60.0f;
    for (int f = 1; f <= frames; ++f) {
        if (ripples && f % 40 == 1) {
            scene.addRipple(true, 0.3f + 0.4f * std::fmod(f * 0.37f, 1.0f), 0.2f, 0.9f);
        }
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        SceneFrameUniforms u = scene.step(dt, w, h);
        StageFrameInput input;
        input.bg = u.bg;
        input.particles = u.particles;
        input.particleInstances = std::span<const ParticleInstanceGPU>(scene.gpuInstances)
                                      .first(std::min<std::size_t>(scene.gpuInstances.size(), 128));
        input.particles.petalTint.w = static_cast<float>(std::max(scene.totalParticles, 0));
        if (scene.koiCount > 0) {
            input.koi = std::span<const KoiInstanceGPU>(scene.koiGpuInstances).first(scene.koiCount);
            input.bites = scene.activeKoiBitesScratch;
        } else if (fakeKoi > 0 && cartridge->waterEnabled) {
            fillLoopingKoi(scene, koi, bites, std::min(fakeKoi, 28), static_cast<float>(f) * dt,
                           u.bg.timeAndFlags.x, w, h);
            input.koi = koi;
            input.bites = bites;
            input.bg.custom[0].x = static_cast<float>(koi.size());
            input.bg.custom[0].y = static_cast<float>(bites.size());
        }
        renderer.finish();
        if (!renderer.encodeFrame(input, width, height)) {
            std::fprintf(stderr, "frame %d skipped\n", f);
        }
        if (f == 1) {
            // The later frames draw with the programs the first asked for.
            gpu->waitForBackgroundWork();
        }
        if (f % every == 0) {
            const QString file = out + QString::asprintf("/frame-%04d.png", f);
            const QImage pixels = renderer.readPixels();
            (crop.isValid() ? pixels.copy(crop) : pixels).save(file);
            std::printf("%s\n", qPrintable(file));
        }
    }
    return 0;
}
