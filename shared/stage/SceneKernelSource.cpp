#include "shared/stage/SceneKernelSource.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "shared/stage/StageTileBins.h"

namespace SceneKernelSource {
namespace {

// The records and bindings every scene source reads.
constexpr std::string_view kDeclarations = R"GLSL(#version 430

struct ParticleInstance {
    vec4 offsetAndSize;
    vec4 meta;
    vec4 colorAndRot;
    vec4 phaseAndPad;
};

layout(std140, binding = 0) uniform BgUniforms {
    vec4 resolutionAndTex;
    vec4 timeAndFlags;
    vec4 celestial;
    vec4 pointerAndParallax;
    vec4 dynamics;
    vec4 weather;
    vec4 glowColor;
    vec4 accentColor;
    vec4 ripples[16];
    vec4 trail[6];
    vec4 custom[8];
} bgU;

layout(std140, binding = 1) uniform ParticleUniforms {
    vec4 resAndTime;
    vec4 petalTint;
} ptU;

layout(std430, binding = 2) readonly buffer ParticleInstances {
    ParticleInstance particles[];
};

layout(binding = 1) uniform sampler2D bgTex;
layout(binding = 2) uniform sampler2D skyTex;
layout(binding = 3) uniform sampler2D waterTex;
)GLSL";

// The free functions of the prelude.
constexpr std::string_view kHelpers = R"GLSL(
vec3 sampleTex2D(sampler2D tex, vec2 glUv) {
    return texture(tex, vec2(glUv.x, 1.0 - glUv.y)).rgb;
}

vec4 sampleTex2DRGBA(sampler2D tex, vec2 glUv) {
    return texture(tex, vec2(glUv.x, 1.0 - glUv.y));
}

float hash12(vec2 p) {
    vec3 q = fract(vec3(p.x, p.y, p.x) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

vec2 hash22(vec2 p) {
    vec3 q = fract(vec3(p.x, p.y, p.x) * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yzx + 33.33);
    return fract(vec2((q.x + q.y) * q.z, (q.x + q.z) * q.y));
}

float valueNoise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float a = hash12(i);
    float b = hash12(i + vec2(1.0, 0.0));
    float c = hash12(i + vec2(0.0, 1.0));
    float d = hash12(i + vec2(1.0, 1.0));
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

vec2 mistRotate(vec2 q) {
    return vec2(0.8 * q.x + 0.6 * q.y, -0.6 * q.x + 0.8 * q.y);
}

float fbmMist3(vec2 p) {
    float v = 0.54 * valueNoise(p);
    p = mistRotate(p) * 2.05 + vec2(1.7, 9.2);
    v += 0.30 * valueNoise(p);
    p = mistRotate(p) * 2.05 + vec2(4.1, 2.8);
    v += 0.16 * valueNoise(p);
    return v;
}

vec2 getParallaxCoverUv(vec2 uv, vec2 res, vec2 texRes, float focalX, vec2 parallaxIn) {
    res = max(res, vec2(1.0));
    texRes = max(texRes, vec2(1.0));
    float screenAspect = res.x / res.y;
    float texAspect = texRes.x / texRes.y;
    vec2 scale = vec2(1.0);
    if (screenAspect > texAspect) {
        scale.y = texAspect / screenAspect;
    } else {
        scale.x = screenAspect / texAspect;
    }
    vec2 centre = vec2(0.5 + (focalX - 0.5) * (1.0 - scale.x), 0.5);
    vec2 parallax = (parallaxIn - 0.5) * vec2(0.0045, 0.0035);
    return (uv - 0.5) * scale * 0.992 + centre + parallax;
}

// The ripples of the frame at stage point vUv: the picture's displacement (xy) and the crest glow (z),
// both compressed so that overlapping rings stay bounded. rings has bit i set for each entry of
// bgU.ripples the caller found live near this point.
vec3 stageRippleField(uint rings, vec2 vUv, bool flip) {
    if (rings == 0u) {
        return vec3(0.0);
    }
    vec2 S = max(bgU.resolutionAndTex.xy, vec2(1.0));
    float aspect = S.x / S.y;
    float time = bgU.timeAndFlags.x;
    bool water = bgU.timeAndFlags.y > 0.5;
    float speed = water ? 0.155 : 0.20;
    float decay = water ? 0.68 : 1.25;
    float dispScale = water ? 0.014 : 0.0045;
    float glowScale = water ? 0.18 : 0.14;
    vec2 offset = vec2(0.0);
    float glow = 0.0;
    do {
        int i = findLSB(rings);
        rings &= rings - 1u;
        vec4 r = bgU.ripples[i];
        float age = time - r.z;
        vec2 diff = vec2((vUv.x - r.x) * aspect, vUv.y - r.y);
        float dist = length(diff);
        float radius = age * speed;
        float delta = dist - radius;
        if (abs(delta) >= 0.16) {
            continue;
        }
        vec2 dir = dot(diff, diff) <= 1e-12 ? vec2(0.0) : diff / dist;
        float envelope = exp(-18.0 * abs(delta)) * smoothstep(0.0, 0.045, radius);
        float ring = (0.85 * sin(34.0 * delta) + 0.15 * sin(68.0 * delta)) * envelope;
        float fade = exp(-age * decay) * r.w;
        if (flip) {
            dir.x = -dir.x;
        }
        offset += vec2(dir.x / max(0.5, aspect), dir.y) * ring * fade * dispScale;
        glow += max(0.0, ring) * fade * glowScale;
    } while (rings != 0u);
    return vec3(offset / (1.0 + 35.0 * length(offset)), glow / (1.0 + 2.2 * glow));
}
)GLSL";

// The frame globals a scene body reads and the sampling functions of the backdrop and atlases.
constexpr std::string_view kRunner = R"GLSL(
// The frame's scene state, filled by the kernel before it calls evalCustomScene.
vec2 uResolution;
vec2 uTexResolution;
float uTime;
float uWaterEnabled;
float uHorizonUv;
float uFocalX;
vec2 uMoonCenterUv;
vec2 uMoonPulse;
vec2 uPointer;
vec2 uParallax;
float uCelestialEnabled;
float uMistEnabled;
float uIsPressed;
float uAudioEnergy;
float uRainIntensity;
float uQualityDetail;
float uWind;
vec3 uGlowColor;
vec3 uAccentColor;
vec4 uCustom0;
vec4 uCustom1;
vec4 uCustom2;
vec4 uCustom3;
vec4 uCustom4;
vec4 uCustom5;
vec4 uCustom6;
vec4 uCustom7;

vec3 sampleBg(vec2 uv) {
    return sampleTex2D(bgTex, clamp(uv, vec2(0.004), vec2(0.996)));
}

vec4 sampleAtlas1(vec2 uv) {
    return sampleTex2DRGBA(skyTex, clamp(uv, vec2(0.001), vec2(0.999)));
}

vec4 sampleAtlas2(vec2 uv) {
    return sampleTex2DRGBA(waterTex, clamp(uv, vec2(0.001), vec2(0.999)));
}

    // Scene body
)GLSL";

constexpr std::string_view kTileCull = R"GLSL(
// Whether a particle's cull square (centre, radius in device units) touches a tile.
bool stageTileTouches(vec2 centre, vec2 radius, vec2 tileCentre, vec2 tileHalf) {
    vec2 d = abs(centre - tileCentre);
    return d.x <= tileHalf.x + radius.x && d.y <= tileHalf.y + radius.y;
}
)GLSL";

constexpr std::string_view kBodyEnd = R"GLSL(
    // End of the scene body
)GLSL";

// The picture every kernel writes.
constexpr std::string_view kOutput = R"GLSL(
layout(rgba8, binding = 0) writeonly uniform image2D outTex;
)GLSL";

// The renderer's tile bins (StageTileBins): four words per tile, row by row from the top (the
// particle list's first entry in the words, its entry count, koi mask, trail mask | ripple mask << 8),
// then the particle lists (the water layer first, then the sky layer, each by index); and the
// particle records as a uniform block over the instance buffer. A software rasterizer fetches a texel
// or reads a uniform block several times more cheaply than it loads a storage buffer's value lane by
// lane, and a kernel without barriers runs its work group's invocations in one pass.
constexpr std::string_view kSuffixHead = R"GLSL(
layout(binding = 5) uniform usamplerBuffer stageTileWords;
layout(binding = 6) uniform usamplerBuffer stageTileRecords;
layout(std140, binding = 2) uniform StageParticleRecords {
    ParticleInstance stageParticles[128];
};
)GLSL";

constexpr std::string_view kSuffixTail = R"GLSL(
vec4 sampleAtlas8(sampler2D tex, vec2 uv, float variant) {
    if (uv.x < 0.02 || uv.x > 0.98 || uv.y < 0.02 || uv.y > 0.98) {
        return vec4(0.0);
    }
    bool mirrored = variant < 0.0;
    float index = clamp(floor(abs(variant) - 0.5), 0.0, 7.0);
    float row = floor(index * 0.25);
    float column = index - 4.0 * row;
    float ux = mirrored ? 1.0 - uv.x : uv.x;
    vec4 s = sampleTex2DRGBA(tex, vec2(column * 0.25 + ux * 0.25, (1.0 - row) * 0.5 + uv.y * 0.5));
    if (s.a < 0.999) {
        if (s.a <= 0.004) {
            return vec4(0.0);
        }
        return vec4(clamp(s.rgb / max(s.a, 0.025), 0.0, 1.0), s.a);
    }
    vec3 c = max(vec3(0.0), (s.rgb - 0.018) / 0.982);
    float peak = max(c.r, max(c.g, c.b));
    float body = smoothstep(0.08, 0.48, peak);
    if (body <= 0.004) {
        return vec4(0.0);
    }
    return vec4(clamp(c / max(body, 0.20), 0.0, 1.0), body);
}

// Written without branches around the samples: a software rasterizer runs both sides of a branch.
vec4 sampleWaterPetalFX(sampler2D tex, vec2 uv, float variant, float phase, float time) {
    float r = 1.0 - smoothstep(0.455, 0.502, uv.y);
    bool wavers = r > 0.01;
    if (wavers) {
        uv.x += sin(time * 2.3 + phase + uv.y * 32.0) * 0.016 * r;
    }
    vec4 c0 = sampleAtlas8(tex, uv, variant);
    float spread = 0.011 * r;
    vec4 cL = sampleAtlas8(tex, vec2(uv.x - spread, uv.y), variant);
    vec4 cR = sampleAtlas8(tex, vec2(uv.x + spread, uv.y), variant);
    vec3 p0 = c0.rgb * c0.a;
    vec3 blurred = p0 * 0.50 + (cL.rgb * cL.a + cR.rgb * cR.a) * 0.25;
    float blurredA = c0.a * 0.50 + (cL.a + cR.a) * 0.25;
    vec3 colour = mix(p0, blurred, r);
    float alpha = mix(c0.a, blurredA, r);
    vec4 reflected = alpha <= 0.004 ? vec4(0.0) : vec4(clamp(colour / max(alpha, 0.02), 0.0, 1.0), alpha);
    return wavers ? reflected : c0;
}

vec4 eval_particle_pixel(vec2 luv, ParticleInstance inst) {
    float life = inst.meta.x;
    if (life <= 0.004) {
        return vec4(0.0);
    }
    float time = ptU.resAndTime.z;
    float mode = ptU.resAndTime.w;
    vec3 tint = ptU.petalTint.rgb;
    vec3 colour = inst.colorAndRot.rgb;
    float phase = inst.phaseAndPad.x;
    if (mode > 0.5) {
        float d = 2.0 * distance(luv, vec2(0.5));
        if (d > 1.0) {
            return vec4(0.0);
        }
        float pulse = mode < 1.5 ? 0.45 + 0.55 * sin(time * 2.4 + phase) : 1.0;
        float core = exp(-4.5 * d * d) * pulse * life;
        return vec4(colour * tint * core, 0.85 * core);
    }
    if (inst.meta.y > 1.5) {
        vec2 q = (luv - vec2(0.50, 0.575)) / vec2(0.19, 0.17);
        float qq = dot(q, q);
        if (qq >= 1.0) {
            return vec4(0.0);
        }
        float nz = sqrt(max(0.0, 1.0 - qq));
        float light = clamp(dot(vec3(q.x, q.y, nz), normalize(vec3(-0.35, 0.48, 0.80))), 0.0, 1.0);
        vec3 gold = mix(vec3(0.66, 0.38, 0.10), vec3(1.0, 0.85, 0.45), light);
        float a = clamp(smoothstep(1.0, 0.64, qq) * life, 0.0, 1.0);
        return vec4(gold * a, a);
    }
    float state = inst.meta.y;
    vec4 sky = sampleAtlas8(skyTex, luv, inst.meta.z);
    vec4 water = sampleWaterPetalFX(waterTex, luv, inst.meta.w, phase, time);
    float blend = smoothstep(0.0, 1.0, state);
    float mixedA = mix(sky.a, water.a, blend);
    vec3 mixedRgb = mix(sky.rgb * sky.a, water.rgb * water.a, blend) / max(mixedA, 0.02);
    vec4 s = vec4(clamp(mixedRgb, 0.0, 1.0), mixedA);
    s = state <= 0.01 ? sky : (state >= 0.99 ? water : s);
    if (s.a <= 0.004) {
        return vec4(0.0);
    }
    float outA = clamp(s.a * life, 0.0, 1.0);
    return vec4(s.rgb * colour * tint * outA, outA);
}

void render_stage_kernel() {
    uvec2 gid = gl_GlobalInvocationID.xy;
    ivec2 size = imageSize(outTex);
    if (int(gid.x) >= size.x || int(gid.y) >= size.y) {
        return;
    }
    float W = max(1.0, float(size.x));
    float H = max(1.0, float(size.y));
    vec2 P = max(ptU.resAndTime.xy, vec2(1.0));
    uint tilesX = (uint(size.x) + kStageTile - 1u) / kStageTile;
    uvec4 bin = texelFetch(stageTileRecords, int((gid.y / kStageTile) * tilesX + gid.x / kStageTile));
    int rippleCount = min(8, int(max(0.0, bgU.glowColor.w + 0.5)));

    vec2 S = max(bgU.resolutionAndTex.xy, vec2(1.0));
    vec2 T = max(bgU.resolutionAndTex.zw, vec2(1.0));
    vec2 vUv = vec2((float(gid.x) + 0.5) / W, 1.0 - (float(gid.y) + 0.5) / H);
    bool flip = bgU.trail[0].w > 0.5;
    vec2 sceneUv = flip ? vec2(1.0 - vUv.x, vUv.y) : vUv;
    float focalX = flip ? 1.0 - bgU.timeAndFlags.w : bgU.timeAndFlags.w;
    vec2 moon = bgU.celestial.xy;
    vec2 pointer = bgU.pointerAndParallax.xy;
    vec2 parallax = bgU.pointerAndParallax.zw;
    if (flip) {
        moon.x = 1.0 - moon.x;
        pointer.x = 1.0 - pointer.x;
        parallax.x = 1.0 - parallax.x;
    }
    vec2 baseUv = getParallaxCoverUv(sceneUv, S, T, focalX, parallax);

    float time = bgU.timeAndFlags.x;
    vec3 rippleField = stageRippleField(bin.w >> 8u, vUv, flip);
    vec2 offset = rippleField.xy;
    float glow = rippleField.z;
    // Every tile clamps while any ripple is live, so tiles without a ring show no seam at the edges.
    if (rippleCount > 0) {
        baseUv = clamp(baseUv + offset, vec2(0.002), vec2(0.998));
    }
    vec2 fxVUv = clamp(sceneUv + 0.65 * offset, vec2(0.0), vec2(1.0));

    uResolution = S;
    uTexResolution = T;
    uTime = time;
    uWaterEnabled = bgU.timeAndFlags.y;
    uHorizonUv = bgU.timeAndFlags.z;
    uFocalX = focalX;
    uMoonCenterUv = moon;
    uMoonPulse = bgU.celestial.zw;
    uPointer = pointer;
    uParallax = parallax;
    uCelestialEnabled = bgU.dynamics.x;
    uMistEnabled = bgU.dynamics.y;
    uIsPressed = bgU.dynamics.z;
    uAudioEnergy = bgU.dynamics.w;
    uRainIntensity = bgU.weather.x;
    uQualityDetail = bgU.weather.y;
    uWind = bgU.weather.z;
    uGlowColor = bgU.glowColor.rgb;
    uAccentColor = bgU.accentColor.rgb;
    uCustom0 = bgU.custom[0];
    uCustom1 = bgU.custom[1];
    uCustom2 = bgU.custom[2];
    uCustom3 = bgU.custom[3];
    uCustom4 = bgU.custom[4];
    uCustom5 = bgU.custom[5];
    uCustom6 = bgU.custom[6];
    uCustom7 = bgU.custom[7];

    vec3 colour = evalCustomScene(baseUv, fxVUv);
    if (glow > 0.0005) {
        colour += mix(bgU.glowColor.rgb, bgU.accentColor.rgb, 0.32) * glow;
    }

    // A software rasterizer runs a loop's body at least once, so the list is walked with the test at
    // the end.
    int particleCount = int(bin.y);
    if (particleCount > 0) {
        vec2 ndc = vUv * 2.0 - 1.0;
        int j = int(bin.x);
        int end = j + particleCount;
        do {
            ParticleInstance inst = stageParticles[texelFetch(stageTileWords, j).x];
            vec2 d = (ndc - inst.offsetAndSize.xy) * 0.5 * P;
            float c = inst.phaseAndPad.y;
            float s = inst.phaseAndPad.z;
            vec2 local = vec2(d.x * c + d.y * s, -d.x * s + d.y * c);
            vec2 luv = local / max(vec2(0.001), inst.offsetAndSize.zw) + 0.5;
            if (luv.x >= 0.0 && luv.x <= 1.0 && luv.y >= 0.0 && luv.y <= 1.0) {
                vec4 pc = eval_particle_pixel(luv, inst);
                if (pc.a > 0.0 || pc.r > 0.0 || pc.g > 0.0 || pc.b > 0.0) {
                    colour = pc.rgb + colour * (1.0 - pc.a);
                }
            }
            ++j;
        } while (j < end);
    }

    imageStore(outTex, ivec2(gid), vec4(clamp(colour, 0.0, 1.0), 1.0));
}
)GLSL";

constexpr std::string_view kEntry = R"GLSL(#version 430
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
void render_stage_kernel();
void main() {
    render_stage_kernel();
}
)GLSL";

std::string joined(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts) {
        text.append(part);
    }
    return text;
}

const std::string& preludeText() {
    static const std::string text = joined({kDeclarations, kHelpers, kRunner});
    return text;
}

const std::string& suffixText() {
    static const std::string tile = "const uint kStageTile = " + std::to_string(kStageTilePixels) + "u;\n";
    static const std::string text = joined({kBodyEnd, kOutput, kSuffixHead, tile, kTileCull, kSuffixTail});
    return text;
}

} // namespace

std::string_view prelude() {
    return preludeText();
}
std::string_view suffix() {
    return suffixText();
}
std::string_view entry() {
    return kEntry;
}
std::string_view tileCull() {
    return kTileCull;
}

bool isSceneBody(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".fx";
}

namespace {

// The tile size and tiles per work group the renderer bins with, for the built-in scene that reads them.
std::string tileConstants() {
    return "const uint kTile = " + std::to_string(kStageTilePixels) +
           "u;\nconst uint kTilesPerGroup = " + std::to_string(kStageTilesPerGroup) + "u;\n";
}

} // namespace

std::string assemble(const std::filesystem::path& file, std::string_view text, bool builtIn) {
    if (isSceneBody(file)) {
        return joined({prelude(), text, suffix()});
    }
    if (builtIn && !text.starts_with("#version")) {
        return joined({prelude(), kOutput, tileConstants(), text});
    }
    return std::string(text);
}

} // namespace SceneKernelSource
