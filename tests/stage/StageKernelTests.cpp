#include <gtest/gtest.h>

#include <QOpenGLFunctions_4_3_Core>

#include <array>
#include <cmath>
#include <vector>

#include "StageTestSupport.h"
#include "shared/stage/SceneKernelSource.h"

using namespace stagetest;

namespace {

constexpr int kW = 320;
constexpr int kH = 180;

struct V2 {
    double x, y;
};

// The scene's cover fit, computed on the CPU.
V2 coverUv(V2 uv, V2 res, V2 tex, double focalX, V2 parallax) {
    const double as = res.x / res.y, at = tex.x / tex.y;
    V2 scale{1, 1};
    if (as > at) {
        scale.y = at / as;
    } else {
        scale.x = as / at;
    }
    const V2 centre{0.5 + (focalX - 0.5) * (1 - scale.x), 0.5};
    return {(uv.x - 0.5) * scale.x * 0.992 + centre.x + (parallax.x - 0.5) * 0.0045,
            (uv.y - 0.5) * scale.y * 0.992 + centre.y + (parallax.y - 0.5) * 0.0035};
}

V2 pixelUv(int x, int y) {
    return {(x + 0.5) / kW, 1.0 - (y + 0.5) / kH};
}

class StageKernelTest : public ::testing::Test {
protected:
    StagePipeline body(const std::string& text, const std::string& name = "probe.fx") {
        const auto dir = scratchFolder("kernel");
        return gpu().compileSceneShader(writeFile(dir / name, text));
    }

    QImage render(const StagePipeline& pipeline, const StageFrameInput& input, ThemeGPUAssets assets = {}) {
        if (assets.computePipeline == nullptr) {
            assets = blackAssets(pipeline);
        }
        assets.computePipeline = pipeline;
        StageRenderer renderer(gpu());
        renderer.setAssets(assets);
        EXPECT_TRUE(renderer.encodeFrame(input, kW, kH));
        return renderer.readPixels();
    }

    static StageFrameInput frame() {
        StageFrameInput in;
        in.bg.resolutionAndTex = {kW, kH, 3840, 2160};
        in.bg.timeAndFlags = {10, 1, 0.5f, 0.5f};
        in.bg.pointerAndParallax = {0.5f, 0.5f, 0.5f, 0.5f};
        in.particles.resAndTime = {kW, kH, 10, 0};
        in.particles.petalTint = {1, 1, 1, 0};
        return in;
    }

    static std::array<double, 3> rgb(const QImage& image, int x, int y) {
        const QRgb p = image.pixel(x, y);
        return {qRed(p) / 255.0, qGreen(p) / 255.0, qBlue(p) / 255.0};
    }
};

// The body shows the fraction of ten times the backdrop coordinate.
const char* kCoverProbe = R"(
vec3 evalCustomScene(vec2 baseUv, vec2 fxVUv) {
    return vec3(fract(baseUv * 10.0), 0.0);
}
)";

TEST_F(StageKernelTest, CoverMappingFollowsFocalPointParallaxAndFlip) {
    StagePipeline pipeline = body(kCoverProbe);
    ASSERT_NE(pipeline, nullptr);
    struct Case {
        float texW, texH, focal, px, py;
        bool flip;
    };
    const Case cases[] = {
        {3840, 2160, 0.5f, 0.5f, 0.5f, false}, // same aspect
        {2000, 2000, 0.2f, 0.9f, 0.1f, false}, // a square picture, cut at the sides, focus left
        {4000, 1000, 0.8f, 0.0f, 1.0f, false}, // a wide picture, cut top and bottom
        {2000, 2000, 0.2f, 0.9f, 0.1f, true},  // flipped: the backdrop is mirrored
    };
    for (const Case& c : cases) {
        StageFrameInput in = frame();
        in.bg.resolutionAndTex = {kW, kH, c.texW, c.texH};
        in.bg.timeAndFlags.w = c.focal;
        in.bg.pointerAndParallax = {0.5f, 0.5f, c.px, c.py};
        in.bg.trail[0].w = c.flip ? 1 : 0;
        const QImage image = render(pipeline, in);
        int checked = 0;
        for (int y = 1; y < kH; y += 7) {
            for (int x = 2; x < kW; x += 5) {
                V2 uv = pixelUv(x, y);
                double focal = c.focal, px = c.px;
                if (c.flip) {
                    uv.x = 1 - uv.x;
                    focal = 1 - focal;
                    px = 1 - px;
                }
                const V2 b = coverUv(uv, {kW, kH}, {c.texW, c.texH}, focal, {px, c.py});
                const double ex = b.x * 10 - std::floor(b.x * 10), ey = b.y * 10 - std::floor(b.y * 10);
                if (std::min(ex, 1 - ex) < 0.02 || std::min(ey, 1 - ey) < 0.02) {
                    continue; // too close to where the fraction wraps
                }
                const auto got = rgb(image, x, y);
                ASSERT_NEAR(got[0], ex, 2.5 / 255) << "x " << x << " y " << y << " flip " << c.flip;
                ASSERT_NEAR(got[1], ey, 2.5 / 255) << "x " << x << " y " << y << " flip " << c.flip;
                ++checked;
            }
        }
        EXPECT_GT(checked, 500);
    }
}

// The body shows the ripple push on its screen coordinate in red and green; the glow adds blue.
const char* kRippleProbe = R"(
vec3 evalCustomScene(vec2 baseUv, vec2 fxVUv) {
    vec2 p = (vec2(gl_GlobalInvocationID.xy) + 0.5) / uResolution;
    p.y = 1.0 - p.y;
    if (bgU.trail[0].w > 0.5) {
        p.x = 1.0 - p.x;
    }
    return vec3(0.5 + (fxVUv - p) * 25.0, 0.0);
}
)";

struct RippleResult {
    V2 offset{0, 0};
    double glow = 0;
};

RippleResult cpuRipples(const std::vector<std::array<float, 4>>& ripples, double time, V2 vUv, bool water,
                        bool flip) {
    RippleResult r;
    const double aspect = double(kW) / kH;
    const double speed = water ? 0.155 : 0.20, decay = water ? 0.68 : 1.25;
    const double disp = water ? 0.014 : 0.0045, glowScale = water ? 0.18 : 0.14;
    const std::size_t k = std::min<std::size_t>(8, ripples.size());
    for (std::size_t i = 0; i < k; ++i) {
        const auto& rp = ripples[i];
        const double age = time - rp[2];
        if (age < 0 || age >= 4.5 || rp[3] <= 0.005) {
            continue;
        }
        const V2 diff{(vUv.x - rp[0]) * aspect, vUv.y - rp[1]};
        const double dist = std::hypot(diff.x, diff.y);
        const double radius = age * speed, delta = dist - radius;
        if (std::abs(delta) >= 0.16) {
            continue;
        }
        V2 dir = dist * dist <= 1e-12 ? V2{0, 0} : V2{diff.x / dist, diff.y / dist};
        const double t = std::clamp(radius / 0.045, 0.0, 1.0);
        const double envelope = std::exp(-18 * std::abs(delta)) * t * t * (3 - 2 * t);
        const double ring = (0.85 * std::sin(34 * delta) + 0.15 * std::sin(68 * delta)) * envelope;
        const double fade = std::exp(-age * decay) * rp[3];
        if (flip) {
            dir.x = -dir.x;
        }
        r.offset.x += dir.x / std::max(0.5, aspect) * ring * fade * disp;
        r.offset.y += dir.y * ring * fade * disp;
        r.glow += std::max(0.0, ring) * fade * glowScale;
    }
    const double len = std::hypot(r.offset.x, r.offset.y);
    r.offset = {r.offset.x / (1 + 35 * len), r.offset.y / (1 + 35 * len)};
    r.glow = r.glow / (1 + 2.2 * r.glow);
    return r;
}

StageFrameInput rippleFrame(const std::vector<std::array<float, 4>>& ripples, bool flip) {
    StageFrameInput in;
    in.bg.resolutionAndTex = {kW, kH, kW, kH};
    in.bg.timeAndFlags = {10, 1, 0.5f, 0.5f};
    in.bg.pointerAndParallax = {0.5f, 0.5f, 0.5f, 0.5f};
    in.bg.glowColor = {0, 0, 1, static_cast<float>(ripples.size())};
    in.bg.accentColor = {0, 0, 1, 0.05f};
    in.bg.trail[0].w = flip ? 1 : 0;
    for (std::size_t i = 0; i < ripples.size() && i < 16; ++i) {
        in.bg.ripples[i] = {ripples[i][0], ripples[i][1], ripples[i][2], ripples[i][3]};
    }
    in.particles.resAndTime = {kW, kH, 10, 0};
    return in;
}

TEST_F(StageKernelTest, RippleRingPushesAndGlowsAroundUnmirroredCentres) {
    StagePipeline pipeline = body(kRippleProbe);
    ASSERT_NE(pipeline, nullptr);
    const std::vector<std::array<float, 4>> ripples = {{0.3f, 0.5f, 9.0f, 1.0f}, {0.7f, 0.4f, 8.5f, 0.6f}};
    for (bool flip : {false, true}) {
        const QImage image = render(pipeline, rippleFrame(ripples, flip));
        double strongest = 0;
        for (int y = 0; y < kH; y += 3) {
            for (int x = 1; x < kW; x += 3) {
                const RippleResult want = cpuRipples(ripples, 10, pixelUv(x, y), true, flip);
                const auto got = rgb(image, x, y);
                const double ex = std::clamp(0.5 + 0.65 * want.offset.x * 25, 0.0, 1.0);
                const double ey = std::clamp(0.5 + 0.65 * want.offset.y * 25, 0.0, 1.0);
                ASSERT_NEAR(got[0], ex, 3.0 / 255) << x << "," << y << " flip " << flip;
                ASSERT_NEAR(got[1], ey, 3.0 / 255) << x << "," << y << " flip " << flip;
                ASSERT_NEAR(got[2], want.glow, 3.0 / 255) << x << "," << y << " flip " << flip;
                strongest = std::max(strongest, want.glow);
            }
        }
        EXPECT_GT(strongest, 0.03); // the fixture really has a visible ring
    }
}

TEST_F(StageKernelTest, RipplesOutsideTheirLimitsLeaveThePictureAlone) {
    StagePipeline pipeline = body(kRippleProbe);
    ASSERT_NE(pipeline, nullptr);
    std::vector<std::array<float, 4>> ninth(8, {0.5f, 0.5f, 0.0f, 1.0f}); // eight long past
    ninth.push_back({0.5f, 0.5f, 9.5f, 1.0f});                            // a live ninth
    const std::vector<std::vector<std::array<float, 4>>> cases = {
        {{0.5f, 0.5f, 5.5f, 1.0f}},   // age exactly 4.5 s
        {{0.5f, 0.5f, 9.5f, 0.005f}}, // strength 0.005
        {{0.5f, 0.5f, 10.5f, 1.0f}},  // starts in the future
        ninth,
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const QImage image = render(pipeline, rippleFrame(cases[c], false));
        for (int y = 0; y < kH; y += 2) {
            for (int x = 0; x < kW; x += 2) {
                const auto got = rgb(image, x, y);
                ASSERT_NEAR(got[0], 0.5, 1.0 / 255) << "case " << c;
                ASSERT_NEAR(got[1], 0.5, 1.0 / 255) << "case " << c;
                ASSERT_EQ(got[2], 0.0) << "case " << c;
            }
        }
    }
}

const char* kBlackBody = "vec3 evalCustomScene(vec2 baseUv, vec2 fxVUv) { return vec3(0.0); }\n";

ParticleInstanceGPU glowParticle(float ndcX, float ndcY, float size, SceneFloat4 colour, bool waterLayer) {
    ParticleInstanceGPU p;
    p.offsetAndSize = {ndcX, ndcY, size, size};
    p.meta = {1, 0, 1, 1};
    p.colorAndRot = colour;
    p.phaseAndPad = {0, 1, 0, waterLayer ? 1.0f : 0.0f};
    return p;
}

// A steady glow particle's premultiplied colour at a pixel.
std::array<double, 4> cpuGlow(const ParticleInstanceGPU& p, int x, int y) {
    const V2 uv = pixelUv(x, y);
    const double dx = (uv.x * 2 - 1 - p.offsetAndSize.x) * 0.5 * kW / p.offsetAndSize.z + 0.5;
    const double dy = (uv.y * 2 - 1 - p.offsetAndSize.y) * 0.5 * kH / p.offsetAndSize.w + 0.5;
    if (dx < 0 || dx > 1 || dy < 0 || dy > 1) {
        return {0, 0, 0, 0};
    }
    const double d = 2 * std::hypot(dx - 0.5, dy - 0.5);
    if (d > 1) {
        return {0, 0, 0, 0};
    }
    const double core = std::exp(-4.5 * d * d) * p.meta.x;
    return {p.colorAndRot.x * core, p.colorAndRot.y * core, p.colorAndRot.z * core, 0.85 * core};
}

TEST_F(StageKernelTest, SkyParticlesLieOverWaterParticlesWhateverTheirOrder) {
    StagePipeline pipeline = body(kBlackBody);
    ASSERT_NE(pipeline, nullptr);
    const ParticleInstanceGPU sky = glowParticle(0.0f, 0.0f, 60, {1, 0, 0, 0}, false);
    const ParticleInstanceGPU water = glowParticle(0.05f, 0.0f, 60, {0, 0, 1, 0}, true);
    const std::vector<std::vector<ParticleInstanceGPU>> orders = {{sky, water}, {water, sky}};
    for (const auto& order : orders) {
        StageFrameInput in = frame();
        in.particles.resAndTime.w = 2; // steady glow
        in.particles.petalTint.w = 2;
        in.particleInstances = order;
        const QImage image = render(pipeline, in);
        for (int y = kH / 2 - 30; y < kH / 2 + 30; y += 3) {
            for (int x = kW / 2 - 30; x < kW / 2 + 40; x += 3) {
                const auto s = cpuGlow(sky, x, y);
                const auto w = cpuGlow(water, x, y);
                const auto got = rgb(image, x, y);
                ASSERT_NEAR(got[0], s[0] + w[0] * (1 - s[3]), 2.0 / 255) << x << "," << y;
                ASSERT_NEAR(got[2], s[2] + w[2] * (1 - s[3]), 2.0 / 255) << x << "," << y;
            }
        }
    }
}

TEST_F(StageKernelTest, ParticleCountComesFromPetalTintAndStopsAt128) {
    StagePipeline pipeline = body(kBlackBody);
    ASSERT_NE(pipeline, nullptr);
    // 130 particles: number 127 sits left, numbers 128 and 129 right (the renderer uploads 128).
    std::vector<ParticleInstanceGPU> many(130, glowParticle(0, 0, 10, {0, 0, 0, 0}, false));
    for (auto& p : many) {
        p.meta.x = 0; // invisible
    }
    many[127] = glowParticle(-0.5f, 0, 20, {0, 1, 0, 0}, false);
    many[128] = glowParticle(0.5f, 0, 20, {1, 0, 0, 0}, false);
    many[129] = glowParticle(0.5f, 0, 20, {1, 0, 0, 0}, false);
    const int left = kW / 4, right = 3 * kW / 4, mid = kH / 2;
    for (float count : {0.0f, 200.0f}) {
        StageFrameInput in = frame();
        in.particles.resAndTime.w = 2;
        in.particles.petalTint.w = count;
        in.particleInstances = many;
        const QImage image = render(pipeline, in);
        EXPECT_NEAR(rgb(image, left, mid)[1], count > 0 ? 1.0 * std::exp(-4.5 * 0.0025) : 0.0, 0.03) << count;
        EXPECT_EQ(rgb(image, right, mid)[0], 0.0) << count;
    }
}

TEST_F(StageKernelTest, AtlasVariantsChooseTheCellAndItsMirror) {
    StagePipeline pipeline = body(kBlackBody);
    ASSERT_NE(pipeline, nullptr);
    // 4 x 2 cells of 16 px; cell k's left half red 20k + 10 with green 100, its right half blue 150.
    QImage atlas(64, 32, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int cell = (y / 16) * 4 + x / 16;
            const bool leftHalf = x % 16 < 8;
            atlas.setPixel(x, y, qRgba(20 * cell + 10, leftHalf ? 100 : 30, leftHalf ? 30 : 150, 200));
        }
    }
    ThemeGPUAssets assets = blackAssets(pipeline);
    assets.skyAtlasTexture = stagegl::makeRGBA8Texture(64, 32, atlas.constBits());
    ASSERT_NE(assets.skyAtlasTexture, nullptr);
    struct Case {
        float variant;
        int cell;
        bool mirrored;
    };
    const Case cases[] = {{-3, 2, true}, {0.2f, 0, false}, {3, 2, false},
                          {8, 7, false}, {-5, 4, true},    {12, 7, false}};
    for (const Case& c : cases) {
        ParticleInstanceGPU p = glowParticle(0, 0, 80, {1, 1, 1, 0}, false);
        p.meta = {1, 0, c.variant, 1};
        StageFrameInput in = frame();
        in.particles.petalTint.w = 1;
        in.particleInstances = std::span<const ParticleInstanceGPU>(&p, 1);
        const QImage image = render(pipeline, in, assets);
        // The pixel at a quarter of the sprite's width from its left edge, at its middle height.
        const auto got = rgb(image, kW / 2 - 20, kH / 2);
        EXPECT_NEAR(got[0] * 255, 20 * c.cell + 10, 2.5) << c.variant;
        EXPECT_NEAR(got[1] * 255, c.mirrored ? 30 : 100, 2.5) << c.variant;
        EXPECT_NEAR(got[2] * 255, c.mirrored ? 150 : 30, 2.5) << c.variant;
    }
}

// The tile test of the particle culling, run alone: a particle just inside the tile's edge plus its
// radius still counts for the tile; a hair further it does not. GLSL does not promise IEEE results
// to the last bit, so the inner case keeps a few float steps away from the edge itself.
TEST_F(StageKernelTest, TileCullIncludesAParticleAtTheEdgePlusRadius) {
    QOpenGLFunctions_4_3_Core* gl = gpu().makeCurrent();
    ASSERT_NE(gl, nullptr);
    const std::string source = "#version 430\nlayout(local_size_x = 1) in;\n" +
                               std::string(SceneKernelSource::tileCull()) +
                               R"(
layout(std430, binding = 0) buffer Cases { vec4 cases[]; };
layout(std430, binding = 1) buffer Results { uint results[]; };
void main() {
    uint i = gl_GlobalInvocationID.x;
    vec4 c = cases[i];
    // centre x, radius; the tile of a 256-wide picture at column 0: x from -1 to -0.875
    results[i] = stageTileTouches(vec2(c.x, -0.9375), vec2(c.y), vec2(-0.9375, -0.9375), vec2(0.0625)) ? 1u : 0u;
}
)";
    GLuint shader = gl->glCreateShader(GL_COMPUTE_SHADER);
    const char* text = source.c_str();
    gl->glShaderSource(shader, 1, &text, nullptr);
    gl->glCompileShader(shader);
    GLuint program = gl->glCreateProgram();
    gl->glAttachShader(program, shader);
    gl->glLinkProgram(program);
    GLint linked = 0;
    gl->glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);

    // Radius as the kernel computes it for a 100 px particle at a particle resolution of 100.
    const float radius = (0.72f * 100.0f / 100.0f) * 2.0f;
    float edge = -0.9375f + (0.0625f + radius);
    while (std::abs(edge - -0.9375f) > 0.0625f + radius) {
        edge = std::nextafter(edge, -1.0f);
    }
    for (int step = 0; step < 8; ++step) {
        edge = std::nextafter(edge, -1.0f);
    }
    const float cases[3][4] = {{edge, radius, 0, 0}, {edge + 0.001f, radius, 0, 0}, {-0.5f, radius, 0, 0}};
    GLuint buffers[2];
    gl->glGenBuffers(2, buffers);
    gl->glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[0]);
    gl->glBufferData(GL_SHADER_STORAGE_BUFFER, sizeof cases, cases, GL_STATIC_DRAW);
    gl->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffers[0]);
    gl->glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[1]);
    gl->glBufferData(GL_SHADER_STORAGE_BUFFER, 3 * sizeof(GLuint), nullptr, GL_STATIC_READ);
    gl->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, buffers[1]);
    gl->glUseProgram(program);
    gl->glDispatchCompute(3, 1, 1);
    gl->glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    GLuint results[3] = {9, 9, 9};
    gl->glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof results, results);
    gl->glUseProgram(0);
    gl->glDeleteBuffers(2, buffers);
    gl->glDeleteProgram(program);
    gl->glDeleteShader(shader);
    EXPECT_EQ(results[0], 1u);
    EXPECT_EQ(results[1], 0u);
    EXPECT_EQ(results[2], 1u);
}

} // namespace
