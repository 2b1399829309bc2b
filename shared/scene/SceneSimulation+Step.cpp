/*
 * Advances the scene by one frame. step bounds the time delta, moves the clock and fills a Frame
 * that the later stages share. Music targets decay first, then the spectrum and automatic wave
 * drops push them up, and only then do the smoothed values ease toward them, so a new peak counts
 * in the same frame. Ripples, the pulse flag and the cover mapping are prepared before the
 * particle and koi stages, and the uniforms are packed last, from the settled state.
 */
#include <algorithm>
#include <cmath>

#include "shared/scene/SceneSimulation.h"

namespace {

float sanitizedSize(float value) {
    return std::isfinite(value) && value >= 1 ? value : 1.0f;
}

float finiteOr(float value, float fallback) {
    return std::isfinite(value) ? value : fallback;
}

float fraction(float x) {
    return x - std::floor(x);
}

float& lane(SceneFloat4& v, int i) {
    switch (i) {
    case 0:
        return v.x;
    case 1:
        return v.y;
    case 2:
        return v.z;
    default:
        return v.w;
    }
}

// k is the share of the gap closed: 0 leaves value alone, 1 lands on target. Callers derive it as
// 1 - pow(r, dt), so two half frames close the same gap as one whole frame.
void easeToward(float& value, float target, float k) {
    value += (target - value) * k;
}

void easeToward(SceneFloat4& value, const SceneFloat4& target, float k) {
    easeToward(value.x, target.x, k);
    easeToward(value.y, target.y, k);
    easeToward(value.z, target.z, k);
    easeToward(value.w, target.w, k);
}

void scale(SceneFloat4& v, float f) {
    v.x *= f;
    v.y *= f;
    v.z *= f;
    v.w *= f;
}

// Lane i of the eight bands: 0...3 low, 4...7 high.
float& bandLane(SceneFloat4& low, SceneFloat4& high, int i) {
    return i <= 3 ? lane(low, i) : lane(high, i - 4);
}

} // namespace

SceneFrameUniforms SceneSimulation::step(float dt, float viewWidth, float viewHeight) {
    Frame f;
    f.width = sanitizedSize(viewWidth);
    f.height = sanitizedSize(viewHeight);
    lastScreenSize = {f.width, f.height};

    // Must come before the clamp, which would pass NaN through into the clock.
    if (!std::isfinite(dt)) {
        dt = 1.0f / 60.0f;
    }
    // A stall longer than 0.05 s is simulated as 0.05 s, so nothing jumps; below 20 frames per
    // second the scene runs slower than real time.
    f.dt = std::clamp(dt, 0.001f, 0.05f);

    simTimeSec += static_cast<double>(f.dt);
    f.t = shaderTime();

    if (sandbox) {
        sandbox->invokeTick(f.dt, simTimeSec);
    }

    // Without water the horizon sits below the picture, so on-water tests against it fail for any
    // v from 0 up.
    f.H = cartridge.waterEnabled ? cartridge.horizonUv : -0.1f;
    f.dir = flipDir();
    f.aspect = f.width / std::max(f.height, 1.0f);
    f.ambientDrift =
        f.dir * (0.0036f * std::sin(0.24f * f.t) + 0.0052f + 0.0022f * std::cos(0.43f * f.t + 1.1f));
    // Decay factors worked out once per frame: pow(0.12, dt) leaves 12% after one second whatever
    // the frame rate.
    f.pow012 = std::pow(0.12f, f.dt);
    f.pow015 = std::pow(0.15f, f.dt);
    f.pow02 = std::pow(0.02f, f.dt);
    f.pow0015 = std::pow(0.015f, f.dt);
    f.pow04 = std::pow(0.4f, f.dt);

    easeAndDecay(f);
    if (musicSpectrumProvider) {
        takeSpectrum(f);
    }
    if (wavePulseModeEnabled) {
        runAutoWaveDrops(f);
    }
    smoothTowardTargets(f);
    f.trailFlag = updateTrail(f);
    collectActiveRipples(f);
    f.moonPulseLive = moonPulseLive();
    updateCalmIdle(f);
    f.mapping = coverMapping(f.width, f.height);
    updateWaterHold(f);
    stepParticles(f);
    stepKoiPhase(f);
    return packUniforms(f);
}

void SceneSimulation::easeAndDecay(const Frame& f) {
    const float dt = f.dt;
    easeToward(rainIntensity, isRaining ? 1.0f : 0.0f, 1 - std::pow(0.05f, dt));

    windGust *= std::pow(0.28f, dt);
    if (windGust < 0.002f) {
        windGust = 0;
    }

    const float kParallax = 1 - std::pow(0.03f, dt);
    easeToward(parallax.x, rawMouse.x, kParallax);
    easeToward(parallax.y, rawMouse.y, kParallax);

    pointerVelocity *= std::pow(0.025f, dt);

    musicOnsetDensity *= std::pow(0.52f, dt);
    if (musicOnsetDensity < 0.01f) {
        musicOnsetDensity = 0;
    }

    const float d028 = std::pow(0.28f, dt);
    // Targets fade every frame and are lifted again with max, which makes them peak holders: a
    // loud moment registers at once and dies away smoothly.
    audioEnergyTarget *= std::pow(0.32f, dt);
    musicSwellTarget *= std::pow(0.38f, dt);
    musicShimmerTarget *= d028;
    scale(musicLowTarget, d028);
    scale(musicHighTarget, std::pow(0.22f, dt));

    musicSwellPhase += dt * (0.62f + 0.14f * musicSwellAmp);
    // The wrap is at 20 pi, ten turns. surfaceFlow multiplies the phase by 2.2, which makes 22
    // whole turns, so the wave doesn't jump; changing either number can break that.
    if (musicSwellPhase >= 62.83185f) {
        musicSwellPhase = std::fmod(musicSwellPhase, 62.83185f);
    }
}

void SceneSimulation::takeSpectrum(const Frame& f) {
    const MusicRealtimeSpectrumSample s = musicSpectrumProvider();

    // Lanes that are not numbers leave their targets alone and count as silence below.
    SceneFloat4 low{finiteOr(s.low[0], 0), finiteOr(s.low[1], 0), finiteOr(s.low[2], 0),
                    finiteOr(s.low[3], 0)};
    SceneFloat4 high{finiteOr(s.high[0], 0), finiteOr(s.high[1], 0), finiteOr(s.high[2], 0),
                     finiteOr(s.high[3], 0)};
    for (int i = 0; i < 4; ++i) {
        if (std::isfinite(s.low[static_cast<std::size_t>(i)])) {
            lane(musicLowTarget, i) = std::max(lane(musicLowTarget, i), lane(low, i));
        }
        if (std::isfinite(s.high[static_cast<std::size_t>(i)])) {
            lane(musicHighTarget, i) = std::max(lane(musicHighTarget, i), lane(high, i));
        }
    }
    const float energy = finiteOr(s.energy, 0);
    audioEnergyTarget = std::max(audioEnergyTarget, std::min(0.72f * energy, 0.65f));

    // The four high lanes weigh 3.8 in total, so lanes at 0.5 with a silent low.w give 0.625; the
    // overall energy sets a floor when the bands are weak.
    const float highDrive =
        std::max((high.x + high.y + high.z + 0.8f * high.w + 0.5f * low.w) / 3.8f * 1.25f, 0.82f * energy);
    const float lowDrive =
        std::max((low.x + low.y + 0.7f * low.z + 0.5f * low.w) / 3.2f * 1.05f, 0.68f * energy);
    musicSwellTarget = std::max(musicSwellTarget, std::min(lowDrive, 0.85f));
    musicShimmerTarget = std::max(musicShimmerTarget, std::min(highDrive, 0.95f));

    if (!s.kick) {
        return;
    }
    const float onsetStrength = finiteOr(s.onsetStrength, 0);
    musicOnsetDensity = std::min(0.78f * musicOnsetDensity + 0.95f, 4.0f);
    float peak = 0;
    for (int i = 0; i < 4; ++i) {
        peak = std::max({peak, lane(low, i), lane(high, i)});
    }
    const float fx = std::clamp(finiteOr(s.onsetNx, 0.5f), 0.14f, 0.86f);
    const float fy = clampFocusY(s.onsetNy);
    musicFocusTarget = {fx, fy};
    musicShimmerTarget =
        std::min(std::max(musicShimmerTarget, 0.5f + 0.38f * std::max(peak, onsetStrength)), 1.0f);

    // Kicks closer together than 1.35 s still move the focus and raise shimmer, but stop here,
    // before any ripple, audio event or petal.
    if (simTimeSec - lastMusicKickSimTime < 1.35) {
        return;
    }
    const float ks = std::clamp(0.95f * onsetStrength, 0.76f, 0.92f);
    // ks is at least 0.76, so the swell target is raised to 0.782 or more, and 0.8 is the most
    // this kick can ask for.
    musicSwellTarget =
        std::min(std::max(musicSwellTarget, 0.44f + std::min(0.45f * std::max(energy, ks), 0.36f)), 0.9f);
    lastMusicKickSimTime = simTimeSec;
    if (cartridge.waterEnabled) {
        addRipple(false, fx, fy, ks);
        SceneFloat2 p = screenToLakeUV(fx, fy, f.width, f.height);
        pushParticles(p.x, p.y, 0.075f, 0.0065f * ks);
    }
    emit("music_droplet", fx, fy, s.onsetFreqHz, false);

    const double petalGap = isMoonSakuraStage ? 4.8 : 2.4;
    if (particlesVisible && simTimeSec - lastMusicPetalSpawnSimTime >= petalGap) {
        lastMusicPetalSpawnSimTime = simTimeSec;
        const float wind = std::min(0.2f * energy, 0.16f);
        if (hasSwayingSakuraTree) {
            SceneFloat2 p = randomTreeCanopyPoint();
            spawnBreezeBurst(1, p.x, p.y, 0.03f, 0.02f, wind);
        } else if (isMoonSakuraStage) {
            float x = mirrored(random_.uniform(-0.06f, 0.36f));
            float y = random_.uniform(0.72f, 0.96f);
            spawnBreezeBurst(1, x, y, 0.08f, 0.05f, wind);
        } else {
            float x = std::clamp(fx + random_.uniform(-0.14f, 0.14f), 0.18f, 0.82f);
            float y = random_.uniform(0.76f, 0.92f);
            spawnBreezeBurst(1, x, y, 0.12f, 0.06f, wind);
        }
    }
}

void SceneSimulation::runAutoWaveDrops(const Frame& f) {
    // A timer that was never set, or is more than 4 s overdue, for instance because this mode was
    // off, restarts 1.15 s ahead instead of firing at once.
    if (nextAutoWaveDropSimTime <= 0.1 || simTimeSec > nextAutoWaveDropSimTime + 4) {
        nextAutoWaveDropSimTime = simTimeSec + 1.15;
    }
    if (simTimeSec < nextAutoWaveDropSimTime) {
        return;
    }
    autoWavePhase += 1;
    const auto phaseBits = static_cast<std::uint32_t>(autoWavePhase);
    const auto n = static_cast<float>(phaseBits & 0xFFFFu);
    // Multiples of the golden ratio's fraction spread out evenly: n = 1, 2 and 3 give 0.618, 0.236
    // and 0.854, so drops close in time land apart. The 16-bit mask keeps n small enough for the
    // float product to retain its fraction.
    const float g1 = fraction(0.618034f * n);
    const float a = static_cast<float>(phaseBits & 0xFFFu) * 1.1f + 0.48f * f.t;
    const float x = std::clamp(0.25f + 0.14f * std::sin(a) + 0.5f * g1, 0.22f, 0.78f);
    musicFocusTarget.x = x;
    const float y = clampFocusY(0.18f + 0.14f * fraction(0.381966f * n));
    const float amp = 0.48f + 0.16f * (0.5f + 0.5f * std::sin(4.5f * x + 0.75f * f.t));
    musicSwellTarget = std::max(musicSwellTarget, amp);
    musicShimmerTarget = std::max(musicShimmerTarget, std::min(1.1f * amp, 0.95f));
    audioEnergyTarget = std::max(audioEnergyTarget, 0.36f);
    // A kick less than 0.45 s ago has already made its own ripple, so none is added.
    if (cartridge.waterEnabled && simTimeSec - lastMusicKickSimTime >= 0.45) {
        addRipple(false, x, y, 0.86f);
    }
    // x stays within 0.22 to 0.78, so only bands 2 to 5 are reached; x = 0.5 rounds 3.5 up to band
    // 4, the first high lane.
    const int band = std::clamp(static_cast<int>(std::lround(7 * x)), 0, 7);
    float& target = bandLane(musicLowTarget, musicHighTarget, band);
    target = std::max(target, amp);
    const double base = isRaining ? 1.35 : 1.65;
    const double r = random_.uniform(-0.12f, 0.22f);
    nextAutoWaveDropSimTime = simTimeSec + std::max(base + r, 1.1);
    emit("wave_pulse", x, y, amp, false);
}

void SceneSimulation::smoothTowardTargets(const Frame& f) {
    const float k01 = 1 - std::pow(0.1f, f.dt);
    const float k005 = 1 - std::pow(0.05f, f.dt);
    const float k018 = 1 - std::pow(0.18f, f.dt);
    easeToward(audioEnergy, audioEnergyTarget, k01);
    easeToward(musicSwellAmp, musicSwellTarget, k01);
    easeToward(musicShimmerSparkle, musicShimmerTarget, k005);
    easeToward(musicLowBands, musicLowTarget, k005);
    easeToward(musicHighBands, musicHighTarget, k005);
    easeToward(musicFocusPos.x, musicFocusTarget.x, k018);
    easeToward(musicFocusPos.y, musicFocusTarget.y, k018);
}

bool SceneSimulation::updateTrail(const Frame& f) {
    const float head =
        pointerInsideStage ? std::min(1.15f * pointerVelocity + (isPointerDown ? 0.55f : 0.0f), 1.0f) : 0.0f;
    const bool driven = pointerInsideStage && head > 0.005f;
    // Once the pointer stops driving the trail, the old head value lets at least one more pass
    // through, which writes a near-zero head and fades the whole chain behind it.
    if (!driven && !(trailNodes[0].z > 0.002f)) {
        return false;
    }
    trailNodes[0] = {rawMouse.x, rawMouse.y, head};
    const float k = 1 - std::pow(0.0004f, f.dt);
    bool tailAlive = false;
    for (std::size_t i = 1; i < trailNodes.size(); ++i) {
        // The lead has already been updated this frame, so strength runs down the chain at once: a
        // head of 1 gives 0.82, then 0.67. Reversing the loop would add a frame of delay per node.
        const SceneFloat3& lead = trailNodes[i - 1];
        SceneFloat3& node = trailNodes[i];
        node.x += (lead.x - node.x) * k;
        node.y += (lead.y - node.y) * k;
        node.z = 0.82f * lead.z;
        tailAlive = tailAlive || node.z > 0.005f;
    }
    return driven || tailAlive;
}

void SceneSimulation::collectActiveRipples(const Frame& f) {
    activeRipplesScratch.clear();
    const double lifetime = cartridge.waterEnabled ? 5.2 : 2.8;
    for (const RippleSlot& slot : rippleRing) {
        const double age = simTimeSec - slot.startSimTime;
        if (age >= 0 && age < lifetime && slot.strength > 0.01f) {
            // The start is rebuilt from the double-precision age, so it stays consistent with f.t
            // when shader time wraps: at t = 2 with age 3 it is -1, still 3 s ago.
            activeRipplesScratch.push_back(
                SceneFloat4{slot.nx, slot.ny, f.t - static_cast<float>(age), slot.strength});
        }
    }
}

bool SceneSimulation::moonPulseLive() const {
    const double age = simTimeSec - moonPulseStartSimTime;
    return age >= 0 && age < 3.5 && moonPulseAmp > 0.01f;
}

void SceneSimulation::updateCalmIdle(const Frame& f) {
    const bool interactive =
        pointerVelocity > 0.04f || isPointerDown || f.moonPulseLive || windGust > 0.04f || hasActivePellets;
    if (interactive) {
        lastInteractiveSimTime = simTimeSec;
        isCalmIdle = false;
    } else if (simTimeSec - lastInteractiveSimTime > 1.8) {
        isCalmIdle = true;
    }
}

// Holding on water with koi present drops three pellets after 0.26 s and again about every 0.19 s.
// Leaving the water or releasing resets the hold, so the next press waits in full.
void SceneSimulation::updateWaterHold(const Frame& f) {
    const SceneFloat2 p = screenToLakeUV(rawMouse.x, rawMouse.y, f.width, f.height);
    const bool onWater = cartridge.waterEnabled && pointerInsideStage && p.y > 0.03f && p.y <= f.H - 0.015f;
    bool hoverGrew = false;
    if (onWater && isPointerDown) {
        if (koiCount > 0) {
            waterHoldDuration += f.dt;
            if (waterHoldDuration >= 0.26f && simTimeSec >= nextHoldPelletSimTime) {
                spawnFoodPellets(3, p.x, p.y, f.width, f.height);
                nextHoldPelletSimTime = simTimeSec + 0.19;
            }
        } else {
            waterHoldDuration = 0;
        }
    } else if (onWater) {
        waterHoldDuration = 0;
        if (pointerVelocity < 0.22f) {
            waterCalmHoverTime = std::min(waterCalmHoverTime + f.dt, 10.0f);
            hoverGrew = true;
        }
    } else {
        waterHoldDuration = 0;
    }
    if (!hoverGrew) {
        // Pressing, fast movement or leaving the water drains hover time 2.5 times as fast as it
        // builds, so a full 10 s is gone in 4 s.
        waterCalmHoverTime = std::max(waterCalmHoverTime - 2.5f * f.dt, 0.0f);
    }
}

// Coordinates are screen fractions, and a little beyond the edge is allowed so a ring can spread
// into view. Non-finite input and zero strength change nothing, not even the interaction stamp.
void SceneSimulation::addRipple(bool markInteraction, float nx, float ny, float strength) {
    if (!std::isfinite(nx) || !std::isfinite(ny) || !std::isfinite(strength)) {
        return;
    }
    const float s = std::min(std::fabs(strength), 2.5f);
    if (s == 0) {
        return;
    }
    if (markInteraction) {
        stampInteraction();
    }
    nx = std::clamp(nx, -0.25f, 1.25f);
    ny = std::clamp(ny, -0.25f, 1.25f);

    const double window = cartridge.waterEnabled ? 3.8 : 2.6;
    int chosen = -1;
    int weakest = -1;
    double weakestWeight = 0;
    for (int visited = 0; visited < maxRipples; ++visited) {
        const int index = (rippleCursor + visited) % maxRipples;
        const RippleSlot& slot = rippleRing[static_cast<std::size_t>(index)];
        const double age = simTimeSec - slot.startSimTime;
        if (age < 0 || age >= window || slot.strength <= 0.01f) {
            chosen = index;
            break;
        }
        // With no free slot, the ripple that has faded most gives way: strength 0.86 aged 2 s
        // weighs 0.13 and is replaced before 0.46 aged 0.5 s, which weighs 0.29. maxRipples must
        // be at least 1, or no index would be chosen.
        const double weight = static_cast<double>(slot.strength) * std::exp(-0.95 * age);
        if (weakest < 0 || weight < weakestWeight) {
            weakest = index;
            weakestWeight = weight;
        }
    }
    if (chosen < 0) {
        chosen = weakest;
    }
    rippleRing[static_cast<std::size_t>(chosen)] = RippleSlot{nx, ny, simTimeSec, s};
    rippleCursor = (chosen + 1) % maxRipples;
}

float SceneSimulation::clampFocusY(float y) const {
    // std::min and std::max would hand NaN back here, so it is caught first.
    if (std::isnan(y)) {
        return 0.08f;
    }
    const float top = cartridge.waterEnabled ? std::max(cartridge.horizonUv - 0.03f, 0.1f) : 0.92f;
    return std::max(std::min(y, top), 0.08f);
}

void SceneSimulation::emit(const char* type, double nx, double ny, double value, bool isDrag) {
    if (!onAudioEvent) {
        return;
    }
    AudioEvent event;
    event.type = type;
    event.nx = nx;
    event.ny = ny;
    event.value = value;
    event.isDrag = isDrag;
    onAudioEvent(event);
}
