// Offers NIMBREL_TILE_LIST programs (see StagePipelineObject).
// Nimbrel's default scene: the theme's backdrop with living water, sky, moon, mist, rain, ripples,
// the pointer's trail, the koi of the pond with their surface bites, and the particles. Written over
// the prelude of theme scenes (its records, bindings and free functions) and the output image.

struct KoiInstance {
    vec4 pose;       // head u, v, heading, tail bend
    vec4 anim;       // swim phase, swim amplitude, turn bend, 1 / body length
    vec4 look;       // variety, stretch, submerge, gulp
    vec4 tileBounds; // box centre x, y and half size in clip coordinates
};

// The particle, koi and bite records, read as uniform blocks over the same buffers: a software
// rasterizer loads a storage buffer's value lane by lane, a uniform block's several times cheaper.
layout(std140, binding = 2) uniform ParticleRecords { ParticleInstance particleRecords[128]; };
layout(std140, binding = 3) uniform KoiRecords { KoiInstance koi[32]; };
layout(std140, binding = 4) uniform BiteRecords { vec4 bites[32]; };
// What reaches each kTile x kTile tile, binned by the renderer: four words per tile, row by row from the
// top (the particle list's first entry in the words, its entry count, koi mask, trail mask | ripple
// mask << 8), then the particle lists (the water layer first, then the sky layer, each by index) and
// the tile lists. Read as buffer textures: a software rasterizer fetches a texel several times more
// cheaply than it loads a storage buffer's value lane by lane.
layout(binding = 5) uniform usamplerBuffer tileWords;   // every word
layout(binding = 6) uniform usamplerBuffer tileRecords; // the four words of each tile
// kTile, a tile's side in pixels, and kTilesPerGroup, how many tiles a 16 x 16 work group draws (each
// as a run of kTile * kTile invocations), come before this source: the renderer's kStageTilePixels
// and kStageTilesPerGroup.
#ifdef NIMBREL_TILE_LIST
// Part q of workgroup i draws the tile at word tileListBase + kTilesPerGroup i + q (column | row << 16),
// none where that word is 0xffffffff.
uniform uint tileListBase;
// The frame's cover fit, worked out once by the renderer: the backdrop point of scene point (0, 0),
// then the backdrop span of the stage.
uniform vec4 tileCover;
#endif

layout(binding = 4) uniform sampler2D koiTex;

// ---------------------------------------------------------------- helpers

// A texture drawn smaller than its size: trilinear between its mip levels at that level of detail.
vec4 sampleTex2DRGBALod(sampler2D tex, vec2 glUv, float lod) { return textureLod(tex, vec2(glUv.x, 1.0 - glUv.y), lod); }
// log2 from the float's exponent and a quadratic in its mantissa (off by less than 0.005): the library's
// log2 costs several times as much on a software rasterizer.
float fastLog2(float x) {
    int bits = floatBitsToInt(x);
    float m = intBitsToFloat((bits & 0x007fffff) | 0x3f800000) - 1.0;
    return float((bits >> 23) - 127) + m * (1.3465552 - 0.3465552 * m);
}
// The level at which texels of that size meet pixels of that size.
float levelOfDetail(float texels, float pixels) { return fastLog2(max(texels / max(pixels, 1.0), 1.0)); }

// sin of two angles from a short polynomial (error below 0.001): the library sine costs several times
// as much on a software rasterizer, and these only move the picture.
vec2 fastSin(vec2 x) {
    vec2 t = x * 0.15915494;
    t -= floor(t + 0.5);
    vec2 y = 8.0 * t - 16.0 * t * abs(t);
    return y + 0.225 * (y * abs(y) - y);
}
float fastSin(float x) { return fastSin(vec2(x)).x; }
vec2 fastSinCos(float x) { return fastSin(vec2(x, x + 1.5707963)); }

// ---------------------------------------------------------------- particles

vec4 sampleAtlas8(sampler2D tex, vec2 uv, float variant, float lod) {
    if (uv.x < 0.02 || uv.x > 0.98 || uv.y < 0.02 || uv.y > 0.98) {
        return vec4(0.0);
    }
    float index = clamp(floor(abs(variant) - 0.5), 0.0, 7.0);
    float row = floor(index * 0.25);
    float column = index - 4.0 * row;
    float ux = variant < 0.0 ? 1.0 - uv.x : uv.x;
    vec4 s = sampleTex2DRGBALod(tex, vec2(column * 0.25 + ux * 0.25, (1.0 - row) * 0.5 + uv.y * 0.5), lod);
    if (s.a < 0.999) {
        return s.a <= 0.004 ? vec4(0.0) : vec4(clamp(s.rgb / max(s.a, 0.025), 0.0, 1.0), s.a);
    }
    vec3 c = max(vec3(0.0), (s.rgb - 0.018) / 0.982);
    float body = smoothstep(0.08, 0.48, max(c.r, max(c.g, c.b)));
    return body <= 0.004 ? vec4(0.0) : vec4(clamp(c / max(body, 0.20), 0.0, 1.0), body);
}

// One particle at its local coordinate, premultiplied. The conditions depend only on the particle,
// which every pixel of a tile visits at once, so only the branch taken is run.
// pixelScale: output pixels per unit of the particle's size.
vec4 particlePixel(vec2 luv, ParticleInstance inst, float pixelScale) {
    float life = inst.meta.x;
    float time = ptU.resAndTime.z;
    float mode = ptU.resAndTime.w;
    vec3 tint = ptU.petalTint.rgb;
    float phase = inst.phaseAndPad.x;
    vec4 result;
    if (mode > 0.5) {
        // Glow particles (fireflies, snow, embers).
        float d = 2.0 * distance(luv, vec2(0.5));
        float pulse = mode < 1.5 ? 0.45 + 0.55 * fastSin(time * 2.4 + phase) : 1.0;
        float core = exp(-4.5 * d * d) * pulse * life * step(d, 1.0);
        result = vec4(inst.colorAndRot.rgb * tint * core, 0.85 * core);
    } else if (inst.meta.y > 1.5) {
        // Food pellets: a small lit bead.
        vec2 q = (luv - vec2(0.50, 0.575)) / vec2(0.19, 0.17);
        float qq = dot(q, q);
        float light =
            clamp(dot(vec3(q, sqrt(max(0.0, 1.0 - qq))), normalize(vec3(-0.35, 0.48, 0.80))), 0.0, 1.0);
        float pa = clamp(smoothstep(1.0, 0.64, qq) * life, 0.0, 1.0) * step(qq, 0.999);
        result = vec4(mix(vec3(0.66, 0.38, 0.10), vec3(1.0, 0.85, 0.45), light) * pa, pa);
    } else {
        // Atlas sprites: the sky cell, and the water cell whose reflection wavers.
        float state = clamp(inst.meta.y, 0.0, 1.0);
        float reflection = 1.0 - smoothstep(0.455, 0.502, luv.y);
        vec2 wuv = vec2(luv.x + fastSin(time * 2.3 + phase + luv.y * 32.0) * 0.016 * reflection, luv.y);
        float cellPixels = inst.offsetAndSize.z * pixelScale;
        vec4 sky = sampleAtlas8(skyTex, luv, inst.meta.z,
                                levelOfDetail(float(textureSize(skyTex, 0).x) * 0.25, cellPixels));
        vec4 water = sampleAtlas8(waterTex, wuv, inst.meta.w,
                                  levelOfDetail(float(textureSize(waterTex, 0).x) * 0.25, cellPixels));
        water.a *= 1.0 - 0.25 * reflection;
        float blend = smoothstep(0.0, 1.0, state);
        float alpha = mix(sky.a, water.a, blend);
        vec3 rgb = clamp(mix(sky.rgb * sky.a, water.rgb * water.a, blend) / max(alpha, 0.02), 0.0, 1.0);
        float outA = clamp(alpha * life, 0.0, 1.0) * step(0.004, alpha);
        result = vec4(rgb * inst.colorAndRot.rgb * tint * outA, outA);
    }
    return life <= 0.004 ? vec4(0.0) : result;
}

// ---------------------------------------------------------------- water

// The small surface waves at a lake point: height and slope (d/du, d/dv), finer towards the horizon.
vec3 waves(vec2 uv, float depth, float t, float energy) {
    float squash = 1.0 / (0.22 + 0.78 * depth);
    vec2 p = vec2(uv.x * 26.0, uv.y * 26.0 * squash);
    float warp = fastSin(p.x * 0.45 + p.y * 0.21 + 0.3 * t);
    vec3 acc = vec3(0.0);
    // Four travelling waves of different directions and lengths (height, d/dpx, d/dpy).
    const vec4 dirs[4] = vec4[4](vec4(0.20, 3.1, 1.7, 0.55), vec4(1.30, 2.2, -1.1, 0.35),
                                 vec4(-0.90, 4.3, 2.3, 0.25), vec4(2.70, 5.9, -0.7, 0.16));
    for (int i = 0; i < 4; ++i) {
        vec2 k = vec2(dirs[i].x, dirs[i].y);
        float phase = dot(p, k) + dirs[i].z * t + 2.0 * warp;
        float a = dirs[i].w * (1.0 + 0.7 * energy);
        vec2 sc = fastSinCos(phase);
        acc += a * vec3(sc.x, sc.y * k);
    }
    return vec3(acc.x, acc.y * 26.0, acc.z * 26.0 * squash);
}

// A pond fish of the atlas drawn at a lake point: straight colour and alpha, and the drop shadow's alpha.
// cellPixels: the height of the fish's atlas cell on the output, in pixels.
vec4 koiPixel(KoiInstance k, vec2 uv, float aspect, float cellPixels, out float shadow) {
    shadow = 0.0;
    float invB = max(k.anim.w, 0.01);
    float stretch = max(k.look.y, 1.0);
    float h = k.pose.z;
    vec2 sc = fastSinCos(h);
    // Forward and right, in cells (the cell is 1.3 body lengths).
    vec2 forward = sc * (invB / 1.3);
    vec2 right = vec2(sc.y, -sc.x) * (invB / 1.3);
    vec2 w = (uv - k.pose.xy) * vec2(aspect, stretch);

    float species = clamp(floor(abs(k.look.x)), 1.0, 7.0);
    float sub = clamp(k.look.z, 0.0, 1.0);

    // The body follows its spine: a travelling swim wave, the turn of the front and the tail's lag.
    vec2 shadowShift = vec2(0.18, -0.34) * ((0.35 + 1.4 * sub) / invB);
    float along = dot(w, forward);
    float across = dot(w, right);
    float alongS = along - dot(shadowShift, forward);
    float acrossS = across - dot(shadowShift, right);

    vec2 s2 = max(vec2(0.0), -vec2(along, alongS));
    vec2 bends = k.anim.y * 0.075 * fastSin(k.anim.x - s2 * 10.0) * smoothstep(0.0, 0.45, s2) +
                 k.anim.z * 0.18 * s2 + k.pose.w * 0.32 * s2 * s2;
    float bend = bends.x;
    vec2 cell = vec2(0.5 + across - bend, 0.614 + along);
    float bendS = bends.y;
    vec2 cellS = vec2(0.5 + acrossS - bendS, 0.614 + alongS);
    if (k.look.x < 0.0) {
        cell.x = 1.0 - cell.x;
        cellS.x = 1.0 - cellS.x;
    }

    if (all(greaterThan(cellS, vec2(0.01))) && all(lessThan(cellS, vec2(0.99)))) {
        // The shadow is soft and drawn several times smaller than its cell: the nearest texel
        // looks the same as a filtered sample and costs a fraction of one in software.
        ivec2 atlasSize = textureSize(koiTex, 0);
        vec2 st = vec2(0.75 + cellS.x * 0.25, 1.0 - cellS.y * 0.5) * vec2(atlasSize);
        vec4 sh = texelFetch(koiTex, clamp(ivec2(st), ivec2(0), atlasSize - 1), 0);
        shadow = sh.a * (0.55 - 0.35 * sub);
    }
    if (any(lessThan(cell, vec2(0.01))) || any(greaterThan(cell, vec2(0.99)))) {
        return vec4(0.0);
    }
    float index = species - 1.0;
    float row = floor(index * 0.25);
    float column = index - 4.0 * row;
    vec4 c = sampleTex2DRGBALod(koiTex, vec2(column * 0.25 + cell.x * 0.25, (1.0 - row) * 0.5 + cell.y * 0.5),
                                levelOfDetail(float(textureSize(koiTex, 0).y) * 0.5, cellPixels));
    if (c.a <= 0.004) {
        return vec4(0.0);
    }
    vec3 rgb = c.rgb / c.a;
    // The mouth opens at a gulp.
    float gulp = clamp(k.look.w, 0.0, 1.0);
    if (gulp > 0.01) {
        vec2 m = (cell - vec2(0.5, 0.93)) / vec2(0.05, 0.035);
        rgb *= 1.0 - 0.75 * gulp * smoothstep(1.0, 0.3, dot(m, m));
    }
    return vec4(rgb, c.a);
}

// ---------------------------------------------------------------- kernel

void render_stage_kernel() {
#ifdef NIMBREL_TILE_LIST
    uint part = gl_LocalInvocationIndex / (kTile * kTile);
    uint listed = texelFetch(tileWords, int(tileListBase + gl_WorkGroupID.x * kTilesPerGroup + part)).x;
    if (listed == 0xffffffffu) {
        return;
    }
    uvec2 group = uvec2(listed & 0xffffu, listed >> 16u);
    uint inTile = gl_LocalInvocationIndex % (kTile * kTile);
    uvec2 gid = group * kTile + uvec2(inTile % kTile, inTile / kTile);
#else
    uvec2 gid = gl_GlobalInvocationID.xy;
    uvec2 group = gid / kTile;
#endif
    ivec2 size = imageSize(outTex);
    float W = max(1.0, float(size.x));
    float H = max(1.0, float(size.y));
    bool flip = bgU.trail[0].w > 0.5;
    bool water = bgU.timeAndFlags.y > 0.5;
    vec2 P = max(ptU.resAndTime.xy, vec2(1.0));
    int koiCount = water ? clamp(int(bgU.custom[0].x + 0.5), 0, 28) : 0;
    uvec4 bin = texelFetch(tileRecords, int(group.y * ((uint(size.x) + kTile - 1u) / kTile) + group.x));
    uint koiMask = bin.z;
#ifdef NIMBREL_BARE_TILE
    uint trailMask = 0u; // listed only when no trail node or ripple reaches the tile
    uint rippleMask = 0u;
#else
    uint trailMask = bin.w & 0xffu;
    uint rippleMask = bin.w >> 8u;
#endif

    if (int(gid.x) >= size.x || int(gid.y) >= size.y) {
        return;
    }

    vec2 S = max(bgU.resolutionAndTex.xy, vec2(1.0));
    vec2 T = max(bgU.resolutionAndTex.zw, vec2(1.0));
    float t = bgU.timeAndFlags.x;
    float horizon = bgU.timeAndFlags.z;
    float energy = clamp(bgU.dynamics.w, 0.0, 1.5);
    float wind = bgU.weather.z;
    float quality = clamp(bgU.weather.y, 0.0, 1.0);
    vec2 vUv = vec2((float(gid.x) + 0.5) / W, 1.0 - (float(gid.y) + 0.5) / H);
    vec2 sceneUv = flip ? vec2(1.0 - vUv.x, vUv.y) : vUv;
    float focalX = flip ? 1.0 - bgU.timeAndFlags.w : bgU.timeAndFlags.w;
    vec2 moon = bgU.celestial.xy;
    vec2 parallax = bgU.pointerAndParallax.zw;
    if (flip) {
        moon.x = 1.0 - moon.x;
        parallax.x = 1.0 - parallax.x;
    }
    // The cover mapping is affine: the backdrop point of a scene point is sceneUv * coverSpan + coverOrigin.
#ifdef NIMBREL_TILE_LIST
    vec2 coverOrigin = tileCover.xy;
    vec2 coverSpan = tileCover.zw;
#else
    vec2 coverOrigin = getParallaxCoverUv(vec2(0.0), S, T, focalX, parallax);
    vec2 coverSpan = getParallaxCoverUv(vec2(1.0), S, T, focalX, parallax) - coverOrigin;
#endif
    vec2 baseUv = sceneUv * coverSpan + coverOrigin;
    float aspect = S.x / S.y;
    float texAspect = T.x / T.y;

    // Ripples: a ring that pushes the picture and lights up its crests.
    vec3 rippleField = stageRippleField(rippleMask, vUv, flip);
    vec2 offset = rippleField.xy;
    float glow = rippleField.z;
    if (rippleMask != 0u) {
        baseUv = clamp(baseUv + offset, vec2(0.002), vec2(0.998));
    }

    // What this tile can show, from values the whole work group shares, so that the branches below
    // are taken or skipped by the whole tile (a software rasterizer runs both sides of a per-pixel branch).
    float coverBottomV = coverOrigin.y;
    float coverSpanV = coverSpan.y;
    float tileSide = float(kTile);
    float tileTopV = coverBottomV + coverSpanV * (1.0 - tileSide * float(group.y) / H) + 0.035;
    float tileBottomV = coverBottomV + coverSpanV * (1.0 - (tileSide * float(group.y) + tileSide) / H) - 0.035;
#ifdef NIMBREL_SKY_TILE
    bool tileHasWater = false; // listed only when wholly above the water
#else
    bool tileHasWater = water && tileBottomV < horizon + 0.002;
#endif
#ifdef NIMBREL_WATER_TILE
    bool tileHasSky = false; // listed only when wholly below the sky
#else
    bool tileHasSky = !water || tileTopV > horizon - 0.004;
#endif
#ifdef NIMBREL_CLEAR_TILE
    bool tileHasMist = false; // listed only when the mist's band can't reach
#else
    // Beyond 0.2 of its centre the band moves no pixel by half a level.
    bool tileHasMist = tileTopV > horizon - 0.175 && tileBottomV < horizon + 0.225;
#endif
#ifdef NIMBREL_DARK_TILE
    bool tileHasGlitter = false; // listed only when the moon's path can't reach
#else
    // The moon's path on the water fades below a ten-thousandth three of its widths from the moon.
    float coverLeftU = coverOrigin.x;
    float coverSpanU = coverSpan.x;
    float tileLeft = tileSide * float(group.x) / W;
    float tileRight = (tileSide * float(group.x) + tileSide) / W;
    vec2 tileU = coverLeftU + coverSpanU * (flip ? vec2(1.0 - tileRight, 1.0 - tileLeft) : vec2(tileLeft, tileRight));
    float tileDx = max(0.0, max(tileU.x - moon.x, moon.x - tileU.y) - 0.035) * texAspect;
    float tileDepth = clamp((horizon - tileBottomV) / max(horizon, 0.05), 0.0, 1.0);
    bool tileHasGlitter = tileDx < 3.0 * (0.018 + 0.11 * tileDepth);
#endif

    vec3 colour;
    vec3 moonLight = mix(vec3(0.86, 0.92, 1.0), bgU.glowColor.rgb, 0.25);
    bool celestial = bgU.dynamics.x > 0.5;
    float pulseAge = t - bgU.celestial.z;
#ifdef NIMBREL_NO_PULSE
    float pulse = 0.0; // below a ten-thousandth: it adds nothing
#else
    float pulse = bgU.celestial.w * exp(-max(pulseAge, 0.0) * 0.9) * step(0.0, pulseAge);
#endif
    float belowWater = water ? smoothstep(horizon + 0.002, horizon - 0.004, baseUv.y) : 0.0;
    vec3 sparkle = vec3(0.0);

    // The waves move the picture below the horizon. One sample of the backdrop for both sides of the
    // branch: a software rasterizer runs both, and a sample costs as much as the rest of a copy.
    float depth = 0.0;
    float h0 = 0.0;
    vec2 slope = vec2(0.0);
    vec2 wuv = baseUv;
    if (tileHasWater) {
        depth = clamp((horizon - baseUv.y) / max(horizon, 0.05), 0.0, 1.0);
        vec3 wave = waves(baseUv, depth, t, energy);
        h0 = wave.x;
        slope = wave.yz;
        float amp = (0.00003 + 0.00018 * depth) * (1.0 + 0.8 * energy + 0.6 * abs(wind));
        wuv = baseUv + slope * amp * vec2(0.6, 0.35);
    }
    colour = sampleBg(tileHasWater && belowWater > 0.0 ? wuv : baseUv);

    if (tileHasWater) {
        // Koi below the surface, deepest first, each with a soft shadow on the pond floor.
#ifdef NIMBREL_FISHLESS_TILE
        uint fish = 0u; // no koi or bite reaches this tile
#else
        uint fish = koiMask;
#endif
        if (fish != 0u) {
            do {
                int i = findLSB(fish);
                fish &= fish - 1u;
                float shadow;
                float cellPixels = 1.3 / max(koi[i].anim.w, 0.01) / max(koi[i].look.y, 1.0) / coverSpanV * H;
                vec4 c = koiPixel(koi[i], wuv, aspect, cellPixels, shadow);
                float sub = clamp(koi[i].look.z, 0.0, 1.0);
                colour *= 1.0 - shadow * 0.75 * belowWater;
                if (c.a > 0.0) {
                    vec3 waterTone = colour * 0.9;
                    vec3 tinted = mix(c.rgb, waterTone, 0.15 + 0.65 * sub);
                    tinted *= mix(vec3(1.0), vec3(0.80, 0.92, 1.0), sub);
                    colour = mix(colour, tinted, c.a * (1.0 - 0.55 * sub) * belowWater);
                }
            } while (fish != 0u);
        }

        // Surface bites: a bright ring that widens where a fish took food.
#ifdef NIMBREL_FISHLESS_TILE
        int biteCount = 0;
#else
        int biteCount = min(32, int(max(0.0, bgU.custom[0].y + 0.5)));
#endif
        for (int i = 0; i < biteCount && koiCount > 0; ++i) {
            vec4 bite = bites[i];
            float age = t - bite.z;
            if (age < 0.0 || age > 1.75) {
                continue;
            }
            vec2 d = (baseUv - bite.xy) * vec2(texAspect, 1.0 / max(0.3, 0.25 + 0.75 * depth) * 1.6);
            float dist = length(d);
            float radius = (0.006 + 0.05 * age) * (0.6 + 0.4 * bite.w);
            float ring = exp(-abs(dist - radius) * 260.0 - age * 2.2);
            colour += moonLight * ring * 0.35 * belowWater;
            colour *= 1.0 - 0.12 * exp(-dist * 160.0 - age * 3.0) * belowWater;
        }

        // Sheen: the sky in the wave faces, strongest far away; the moon's path glitters on the water.
        float fresnel = mix(0.04, 0.16, 1.0 - depth);
        float facing = clamp(0.5 + slope.y * 0.02, 0.0, 1.0);
        sparkle += moonLight * fresnel * facing * 0.35;
#ifndef NIMBREL_NO_MOON
        if (celestial && tileHasGlitter) {
            float dx = (baseUv.x - moon.x) * texAspect;
            float width = 0.018 + 0.11 * depth;
            float path = exp(-dx * dx / (width * width));
            float g1 = clamp(0.5 + 0.5 * fastSin(h0 * 3.0 + t * 1.3), 0.0, 1.0);
            float g2 = g1 * g1;
            float g4 = g2 * g2;
            float glint = g4 * g4 * g2;
            glint *= valueNoise(vec2(baseUv.x * 220.0, baseUv.y * 900.0 / (0.2 + depth)) + vec2(0.0, t * 2.0));
            sparkle += moonLight * path * (glint * (1.2 + 2.0 * pulse) + 0.06) * (0.5 + 0.5 * quality);
        }
#endif

#ifndef NIMBREL_NO_RAIN
        // Rain rings on the water.
        float rain = clamp(bgU.weather.x, 0.0, 1.0);
        if (rain > 0.01) {
            vec2 g = vec2(baseUv.x * texAspect * 34.0, baseUv.y * 34.0 / (0.25 + 0.75 * depth) * 0.55);
            vec2 id = floor(g);
            vec2 f = fract(g) - 0.5;
            float rnd = hash12(id);
            float phase = fract(t * (0.6 + 0.5 * rnd) + rnd * 7.0);
            float r = length(f * vec2(1.0, 1.8));
            float ring = exp(-abs(r - phase * 0.45) * 40.0) * (1.0 - phase) * step(rnd, rain * 0.8);
            sparkle += moonLight * ring * 0.18;
        }
#endif

#ifndef NIMBREL_NO_TRAIL
        // The pointer's trail over the water.
        uint nodes = trailMask;
        if (nodes != 0u) {
            float trail = 0.0;
            do {
                int i = findLSB(nodes);
                nodes &= nodes - 1u;
                vec4 node = bgU.trail[i];
                vec2 d = vec2((vUv.x - node.x) * aspect, vUv.y - node.y);
                trail += node.z * exp(-dot(d, d) * 1800.0);
            } while (nodes != 0u);
            sparkle += mix(bgU.glowColor.rgb, bgU.accentColor.rgb, 0.4) * clamp(trail, 0.0, 1.5) * 0.22;
        }
#endif
        colour += sparkle * belowWater;
    }

    // Sky: twinkling stars, the moon's halo and its pulse.
    if (tileHasSky) {
        float sky = 1.0 - belowWater;
        // Stars twinkle: bright, nearly white points of the sky away from the moon's disc and halo;
        // bright coloured parts of the picture (blossoms, lanterns) keep still.
        vec3 lumW = vec3(0.299, 0.587, 0.114);
        float lum = dot(colour, lumW);
        float peak = max(colour.r, max(colour.g, colour.b));
        float tint = (peak - min(colour.r, min(colour.g, colour.b))) / max(peak, 0.001);
        float awayFromMoon = smoothstep(0.22, 0.32, length((baseUv - moon) * vec2(texAspect, 1.0)));
        float star = smoothstep(0.32, 0.7, lum) * (1.0 - smoothstep(0.12, 0.22, tint)) * awayFromMoon *
                     smoothstep(horizon, horizon + 0.12, baseUv.y);
        vec2 starCell = floor(baseUv * T / 6.0);
        float starRnd = hash12(starCell);
        float tw = fastSin(t * (1.1 + 2.2 * starRnd) + 6.28 * fract(starRnd * 7.7));
        colour *= 1.0 + sky * star * 0.45 * tw;
#ifndef NIMBREL_NO_MOON
        if (celestial) {
            vec2 d = (baseUv - moon) * vec2(texAspect, 1.0);
            float dist = length(d);
            // exp(-dist) to the 9th, 12th and 28th power, from one exponential.
            float e1 = exp(-dist);
            float e4 = e1 * e1;
            e4 *= e4;
            float e8 = e4 * e4;
            float e12 = e8 * e4;
            float halo = e8 * e1 * 0.10 + e12 * e12 * e4 * 0.08;
            float ring = pulse * exp(-abs(dist - 0.03 - max(pulseAge, 0.0) * 0.09) * 40.0) * 0.5;
            colour += moonLight * (halo * (1.0 + 0.6 * energy) + ring + pulse * 0.25 * e12) * sky;
        }
#endif
    }

#ifndef NIMBREL_NO_MIST
    // Mist drifting along the far shore.
    float mist = clamp(bgU.dynamics.y, 0.0, 1.0);
    if (mist > 0.01 && tileHasMist) {
        vec2 mp = vec2(baseUv.x * texAspect * 2.2 + t * 0.018 + wind * 0.05, baseUv.y * 9.0 - t * 0.01);
        float m = 0.62 * valueNoise(mp) + 0.38 * valueNoise(mistRotate(mp) * 2.05 + vec2(1.7, 9.2));
        float band = exp(-pow((baseUv.y - horizon - 0.025) / 0.085, 2.0));
        float amount = smoothstep(0.35, 0.85, m) * band * mist * 0.55;
        float lum = dot(colour, vec3(0.299, 0.587, 0.114));
        vec3 mistTone = mix(vec3(0.62, 0.68, 0.80), moonLight, 0.4) * (0.35 + 0.5 * lum + 0.2);
        colour = mix(colour, mistTone, amount);
    }
#endif

#ifndef NIMBREL_NO_RAIN
    // Rain: streaks of two depths slanted by the wind.
    float rain = clamp(bgU.weather.x, 0.0, 1.0);
    if (rain > 0.01) {
        float streaks = 0.0;
        for (int layer = 0; layer < 2; ++layer) {
            float scale = layer == 0 ? 34.0 : 58.0;
            float speed = layer == 0 ? 2.6 : 3.4;
            vec2 p = vec2(vUv.x * aspect, vUv.y);
            p.x += p.y * (0.12 + 0.3 * wind);
            vec2 g = vec2(p.x * scale, p.y * scale * 0.08 + t * speed);
            vec2 id = floor(g);
            vec2 f = fract(g);
            // One hash a cell: whether it has a streak, and (from its digits) where the streak runs.
            float rnd = hash12(id + float(layer) * 17.0);
            float x = 0.2 + 0.6 * fract(rnd * 7.7);
            float line = smoothstep(0.07, 0.0, abs(f.x - x)) * smoothstep(0.0, 0.08, f.y) * smoothstep(0.75, 0.1, f.y);
            streaks += line * step(rnd, 0.35 + 0.6 * rain) * (layer == 0 ? 1.0 : 0.6);
        }
        colour = mix(colour, moonLight * 0.8 + colour * 0.5, clamp(streaks * rain * 0.17, 0.0, 1.0));
    }
#endif

    if (glow > 0.0005) {
        colour += mix(bgU.glowColor.rgb, bgU.accentColor.rgb, 0.32) * glow;
    }

    // Particles: the water layer first, then the sky layer on top. A loop runs its body at least once
    // on a software rasterizer, so the list is walked with the test at the end.
#ifdef NIMBREL_LEAN_TILE
    int particleCount = 0; // no particle reaches this tile
#else
    int particleCount = int(bin.y);
#endif
    if (particleCount > 0) {
        vec2 ndc = vUv * 2.0 - 1.0;
        int j = int(bin.x);
        int end = j + particleCount;
        do {
            int index = int(texelFetch(tileWords, j).x);
            vec4 box = particleRecords[index].offsetAndSize;
            vec4 rot = particleRecords[index].phaseAndPad;
            vec2 d = (ndc - box.xy) * 0.5 * P;
            vec2 luv = vec2(d.x * rot.y + d.y * rot.z, -d.x * rot.z + d.y * rot.y) / max(vec2(0.001), box.zw) + 0.5;
            if (luv.x >= 0.0 && luv.x <= 1.0 && luv.y >= 0.0 && luv.y <= 1.0) {
                vec4 pc = particlePixel(luv, particleRecords[index], W / P.x);
                if (pc.a > 0.0 || pc.r > 0.0 || pc.g > 0.0 || pc.b > 0.0) {
                    colour = pc.rgb + colour * (1.0 - pc.a);
                }
            }
            ++j;
        } while (j < end);
    }

    imageStore(outTex, ivec2(gid), vec4(clamp(colour, 0.0, 1.0), 1.0));
}
