/*
 * Turns simulation state into the uniforms for drawing. coverMapping fits the picture over the
 * view, and both coordinate conversions and the frame setup build on it, so a change there shifts
 * pointer tests and pellet positions together. surfaceFlow gives the small sway of the water at a
 * point. packUniforms copies the frame into the background and particle structs, settling first
 * whether a custom shader is active, since that decides the layout of the custom slots.
 */
#include <algorithm>
#include <cmath>

#include "shared/scene/SceneSimulation.h"

namespace {

float sanitizedSize(float value) {
    return std::isfinite(value) && value >= 1 ? value : 1.0f;
}

SceneFloat4 rgbw(const ThemeRGB& c, float w) {
    return SceneFloat4{c[0], c[1], c[2], w};
}

float particleModeCode(const std::string& mode) {
    if (mode == "fireflies") {
        return 1;
    }
    if (mode == "snow") {
        return 2;
    }
    if (mode == "embers") {
        return 3;
    }
    return 0;
}

} // namespace

float SceneSimulation::effectiveTexWidth() const {
    return sanitizedSize(cartridge.texWidth);
}

float SceneSimulation::effectiveTexHeight() const {
    return sanitizedSize(cartridge.texHeight);
}

CoverUvMapping SceneSimulation::coverMapping(float viewWidth, float viewHeight) const {
    const float w = sanitizedSize(viewWidth);
    const float h = sanitizedSize(viewHeight);
    const float texW = sanitizedSize(cartridge.texWidth);
    const float texH = cartridge.texHeight;
    const float a = std::isfinite(texH) && texH >= 1 ? texW / texH : texW;
    const float v = w / h;
    float sx, sy;
    // A view wider than the picture keeps the full width and crops height; otherwise the width is
    // cropped. A square picture in a 2:1 view gives sx = 1 and sy = 0.496.
    if (v > a) {
        sx = 1;
        sy = 0.992f * a / v;
    } else {
        sx = v / a;
        sy = 0.992f;
    }
    const float focus =
        std::isfinite(cartridge.focalX) ? std::clamp(cartridge.focalX, 0.0f, 1.0f) - 0.5f : 0.0f;
    CoverUvMapping m;
    m.center = {(1 - sx) * focus + 0.5f, 0.5f};
    m.scale = {std::max(0.992f * sx, 0.00001f), std::max(sy, 0.00001f)};
    // The 0.992 factor leaves 0.004 free at each edge; with parallax from 0 to 1 the shifts reach
    // 0.00225 and 0.00175, so the view stays inside the picture.
    m.parallaxShift = {(parallax.x - 0.5f) * 0.0045f, (parallax.y - 0.5f) * 0.0035f};
    return m;
}

SceneFloat2 SceneSimulation::screenToLakeUV(float nx, float ny, float viewWidth, float viewHeight) const {
    const CoverUvMapping m = coverMapping(viewWidth, viewHeight);
    return {(nx - 0.5f) * m.scale.x + m.center.x + m.parallaxShift.x,
            (ny - 0.5f) * m.scale.y + m.center.y + m.parallaxShift.y};
}

// Inverts screenToLakeUV only while view size and parallax are unchanged, because each call
// rebuilds the mapping. The lower bounds on scale keep the division from hitting zero.
SceneFloat2 SceneSimulation::lakeUVToScreen(float u, float v, float viewWidth, float viewHeight) const {
    const CoverUvMapping m = coverMapping(viewWidth, viewHeight);
    return {(u - m.center.x - m.parallaxShift.x) / m.scale.x + 0.5f,
            (v - m.center.y - m.parallaxShift.y) / m.scale.y + 0.5f};
}

float SceneSimulation::shaderTime() const {
    // A float near 80000 still resolves about 0.008 s; wrapping here keeps it from getting coarser
    // as simTimeSec grows. fmod keeps the sign, so a negative time is lifted into range.
    double t = std::fmod(simTimeSec, 80000.0);
    if (t < 0) {
        t += 80000.0;
    }
    return static_cast<float>(t);
}

SceneFloat2 SceneSimulation::surfaceFlow(float x, float d, float q, float t, float e, float w) const {
    float sx = 0, sy = 0;
    if (musicSwellAmp > 0.002f) {
        const float r = std::sin(-2.2f * musicSwellPhase + 9.5f * q + 0.6f * std::cos(0.4f * t + 4.2f * x));
        const float g = musicSwellAmp * r;
        sx = 0.002f * g * (0.8f * d + 0.2f);
        sy = 0.0045f * g * (0.75f * d + 0.25f);
    }
    // The wave weights below add up to 1 on each axis, so ax and ay bound the sway: at d = 1 with
    // no energy or wind, 0.0075 and 0.0032, before the swell is added.
    const float ax = (0.78f * d + 0.22f) * (0.0075f + 0.0045f * e + 0.0035f * w);
    const float ay = (0.8f * d + 0.2f) * (0.0032f + 0.002f * e + 0.0015f * w);
    const float h = 18 * (0.15f * d + 0.85f * q);
    const float m = 1 + 0.65f * w;
    const float c1 = std::cos(-19 * h + 26 * x - 1.8f * t);
    const float s1 = std::sin(9 * h + 16 * x + 1.35f * t);
    const float c2 = std::cos(23 * h - 2.15f * t * m - 11 * x);
    const float s2 = std::sin(14 * h - 1.65f * t * m + 1.8f * std::sin(0.65f * t + 7 * x));
    return {-(0.55f * s2 + 0.3f * c2 + 0.15f * s1) * ax - sy, -(0.5f * c2 + 0.5f * c1) * ay - sx};
}

SceneFrameUniforms SceneSimulation::packUniforms(const Frame& f) {
    // Has to be settled before packCustomUniforms, which picks its layout from this flag; nothing
    // here turns it back on.
    if (customShaderActive && cartridge.customShaderURL && isFallbackCustomShader_ &&
        isFallbackCustomShader_(customShaderPath_)) {
        customShaderActive = false;
    }

    const bool pond = koiCount >= 1 && cartridge.waterEnabled;
    const SceneFloat4 koiVector{pond ? static_cast<float>(koiCount) : 0.0f,
                                pond ? static_cast<float>(activeKoiBitesScratch.size()) : 0.0f,
                                hasSwayingSakuraTree ? 1.0f : 0.0f, 0.0f};
    if (!cartridge.customShaderURL) {
        customParams[0] = koiVector;
    }

    ThemeRGB glow{0.24f, 0.91f, 1.0f};
    ThemeRGB accent{1.0f, 0.51f, 0.88f};
    ThemeRGB tint{1.0f, 1.0f, 1.0f};
    if (!cartridge.presets.empty()) {
        const auto count = static_cast<long long>(cartridge.presets.size());
        // The index wraps round and negatives become 0: with three presets, 7 selects entry 1.
        const auto& preset =
            cartridge.presets[static_cast<std::size_t>(std::max<long long>(presetIndex, 0) % count)];
        glow = preset.glowRGB;
        accent = preset.accentRGB;
        tint = preset.petalTintRGB;
    }

    SceneFrameUniforms out{};
    BgUniforms& bg = out.bg;
    const float t = f.t;
    bg.resolutionAndTex = {f.width, f.height, effectiveTexWidth(), effectiveTexHeight()};
    bg.timeAndFlags = {t, cartridge.waterEnabled ? 1.0f : 0.0f, cartridge.horizonUv, cartridge.focalX};
    // With no live pulse the start is put 100 s back and the strength at 0, so it reads as long
    // finished.
    const float pulseStart =
        f.moonPulseLive ? t - static_cast<float>(simTimeSec - moonPulseStartSimTime) : t - 100.0f;
    bg.celestial = {cartridge.celestialCenter[0], cartridge.celestialCenter[1], pulseStart,
                    f.moonPulseLive ? moonPulseAmp : 0.0f};
    bg.pointerAndParallax = {rawMouse.x, rawMouse.y, parallax.x, parallax.y};
    bg.dynamics = {cartridge.celestialEnabled ? 1.0f : 0.0f,
                   cartridge.mistEnabled ? cartridge.mistOpacity : 0.0f, isPointerDown ? 1.0f : 0.0f,
                   audioEnergy};
    bg.weather = {rainIntensity, qualityDetail, windGust, f.trailFlag ? 1.0f : 0.0f};
    // The cap keeps the copy within maxRipples, and the count travels in glowColor.w; entries past
    // it stay zero from the initialisation.
    const std::size_t liveRipples = std::min<std::size_t>(activeRipplesScratch.size(), maxRipples);
    bg.glowColor = rgbw(glow, static_cast<float>(liveRipples));
    bg.accentColor = rgbw(accent, std::max(rainRippleStrength, 0.05f));
    for (std::size_t i = 0; i < liveRipples; ++i) {
        bg.ripples[i] = activeRipplesScratch[i];
    }
    if (f.trailFlag) {
        for (std::size_t i = 0; i < trailNodes.size(); ++i) {
            bg.trail[i] = {trailNodes[i].x, trailNodes[i].y, trailNodes[i].z, 0.0f};
        }
    }
    // Comes after the loop, which sets every w to 0 and would wipe the flip flag.
    bg.trail[0].w = cartridge.flipHorizontal ? 1.0f : 0.0f;
    packCustomUniforms(bg, koiVector);

    out.particles.resAndTime = {f.width, f.height, t, particleModeCode(cartridge.particleMode)};
    out.particles.petalTint = rgbw(tint, 1.0f);
    return out;
}

void SceneSimulation::packCustomUniforms(BgUniforms& bg, const SceneFloat4& koiVector) const {
    if (customShaderActive) {
        for (std::size_t i = 0; i < 7; ++i) {
            bg.custom[i] = customParams[i];
        }
        bg.custom[7] = {particlesVisible ? 1.0f : 0.0f, std::max(rainRippleStrength, 0.05f),
                        std::max(petalSizeScale, 0.2f), musicShimmerSparkle};
        return;
    }
    // Layout while no custom shader is active: if one is configured, slots 1 to 4 are zeroed so
    // customParams don't reach this layout.
    bg.custom[0] = koiVector;
    for (std::size_t i = 1; i <= 4; ++i) {
        bg.custom[i] = cartridge.customShaderURL ? SceneFloat4{} : customParams[i];
    }
    bg.custom[5] = musicLowBands;
    bg.custom[6] = musicHighBands;
    bg.custom[7] = {musicSwellPhase, musicSwellAmp, musicShimmerSparkle, musicFocusPos.x};
}
