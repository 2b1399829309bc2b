// The ambient node: the rain loop, the rain preview and the noise textures (skim, breeze, rustle, snow
// shake), with its own gain glide, soft clip and silence detection. Render thread.
#include "shared/audio/LakeAudioSynth.h"
#include "shared/audio/SynthDSP.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// A coefficient given at 48 kHz, for the rate `sr`.
double conv(double c, double sr) {
    // A one-pole filter with coefficient c leaves 1 - c of the distance after each sample, so the
    // power 48000 / sr keeps the same decay per second. At 96000 Hz, 0.105 becomes 1 - 0.895^0.5,
    // about 0.054. An input above 1 would make the base negative.
    if (std::abs(sr - 48000) >= 1) {
        c = 1 - std::pow(1 - c, 48000 / sr);
    }
    // Applies at 48 kHz as well: the filter always moves a little and never overshoots its input.
    return std::clamp(c, 0.001, 0.995);
}

// The values one block works with, copied in a single lock hold so that they belong together. When
// the lock is busy, fields the fallback does not fill keep these defaults, so no burst is
// triggered and no skim is added.
struct AmbientSnapshot {
    double previewLevel = 0.25;
    double rainTarget = 0;
    double cutoffAlpha = 0.105;
    double toneFactor = 1.0;
    const RainPCMBuffer* buffer = nullptr;
    bool cursorReset = false;
    bool voicesBusy = false;
    double petalVolume = 1;
    double celestialVolume = 1;
    std::uint64_t epoch = 0;
    bool realMusic = false;
    double skimAdd = 0;
    double skimFloor = 0;
    bool breeze = false;
    bool rustle = false;
    double rustlePan = 0;
    double rustleStrength = 0.75;
    bool snow = false;
    double snowPan = 0;
    double snowStrength = 0.88;
    double snowPitch = 1;
    bool preview = false;
};

} // namespace

// Works in four stages: take over settings and armed bursts, derive the block's coefficients,
// write samples or zeros, then count silence and publish levels. The lock is only tried, at the
// start and again at the end, so this thread never waits; in between, the block uses its snapshot
// and the members that carry filters, ages and glides from block to block.
void LakeAudioSynth::renderAmbient(bool& isSilent, int n, float* left, float* right) noexcept {
    // Nothing is consumed here: armed bursts stay armed, and no age or glide moves.
    if (left == nullptr || right == nullptr) {
        isSilent = true;
        return;
    }
    // The floor keeps dt finite even if the rate is still 0.
    const double sr = std::max(sampleRate.load(std::memory_order_relaxed), 8000.0);
    const double dt = 1 / sr;

    // Snapshot and hand-over of the armed bursts. A busy lock leaves everything armed for the next
    // block; the block then plays on with the values it saw last.
    AmbientSnapshot s;
    bool took = false;
    if (lock.try_lock()) {
        took = true;
        renderAmbientTarget = masterGainTarget;
        // The preview has a floor of its own, so a rainVolume of 0 still previews at 0.25. The
        // render-side copy serves blocks that find the lock busy.
        s.previewLevel = renderPreviewLevel = std::clamp(mixer.rainVolume, 0.25, 1.6);
        renderRainTarget = rainTarget;
        s.cutoffAlpha = renderCutoffAlpha = rainCutoffAlpha;
        s.toneFactor = renderToneFactor = rainToneFactor;
        s.petalVolume = renderPetalVolume = mixer.petalVolume;
        s.celestialVolume = renderCelestialVolume = mixer.celestialVolume;
        // Clamped before it is used as an index; a mode without a loop falls back to loop 0, which
        // may be missing too.
        const std::size_t m = static_cast<std::size_t>(std::clamp<std::int64_t>(rainSoundModeIndex, 0, 2));
        const RainPCMBuffer* buffer = rainBuffers[m] ? rainBuffers[m].get() : rainBuffers[0].get();
        // Marked as held before the lock is released, because the raw pointer is read throughout
        // the block after that.
        renderHeldRainBuffer.store(buffer, std::memory_order_seq_cst);
        s.buffer = buffer;
        s.cursorReset = pendingRainCursorReset;
        s.voicesBusy = hasActiveSynthVoicesLocked || pendingVoiceCount > 0;
        s.epoch = activityEpoch;
        s.realMusic = realMusicActive;
        s.skimAdd = pendingSkimAdd;
        s.skimFloor = pendingSkimFloor;
        s.breeze = pendingBreezeTrigger;
        s.rustle = pendingRustleTrigger;
        s.rustlePan = pendingRustlePan;
        s.rustleStrength = pendingRustleStrength;
        s.snow = pendingSnowShakeTrigger;
        s.snowPan = pendingSnowShakePan;
        s.snowStrength = pendingSnowShakeStrength;
        s.snowPitch = pendingSnowShakePitch;
        s.preview = pendingRainPreview;
        // Cleared in the same lock hold that copied them, so a trigger is taken once and one armed
        // later waits for the next block.
        pendingSnowShakeTrigger = false;
        pendingRainPreview = false;
        pendingRainCursorReset = false;
        pendingBreezeTrigger = false;
        pendingRustleTrigger = false;
        pendingSkimAdd = 0;
        pendingSkimFloor = 0;
        lock.unlock();
    } else {
        // The lock is busy: play on with the loop of the last block, which stays marked as held and so
        // stays alive, and count this block as not silent.
        s.buffer = renderHeldRainBuffer.load(std::memory_order_seq_cst);
        s.previewLevel = renderPreviewLevel;
        s.cutoffAlpha = renderCutoffAlpha;
        s.toneFactor = renderToneFactor;
        s.petalVolume = renderPetalVolume;
        s.celestialVolume = renderCelestialVolume;
        s.voicesBusy = true;
    }
    const double target = renderAmbientTarget;

    if (took) {
        if (s.cursorReset) {
            rainReadCursor = 0;
            // The restarted loop fades in from zero, as jumping to its first frame at full level
            // could click.
            rainBufferFadeGain = 0;
        }
        // The addition comes before the floor: energy 0.3 with an addition of 0.2 gives 0.5, which
        // a floor of 0.4 leaves alone and a floor of 0.6 lifts to 0.6.
        if (s.skimAdd > 0) {
            skimEnergy = std::min(skimEnergy + s.skimAdd, 1.0);
        }
        if (s.skimFloor > 0) {
            skimEnergy = std::min(std::max(skimEnergy, s.skimFloor), 1.0);
        }
        if (s.breeze) {
            // An age doubles as the on switch: a burst runs while its age is below its length, so
            // setting 0 starts it or restarts a running one.
            breezeAge = 0;
        }
        if (s.rustle) {
            rustleAge = 0;
            rustlePan = s.rustlePan;
            rustleStrength = s.rustleStrength;
        }
        if (s.snow) {
            snowShakeAge = 0;
            snowShakeThumpPhase = 0;
            snowShakePan = s.snowPan;
            snowShakeStrength = s.snowStrength;
            snowShakePitchScale = s.snowPitch;
        }
        if (s.preview) {
            rainPreviewRemaining = 3.2;
        }
    }

    // Coefficients for the block.
    const double cCut = conv(std::clamp(s.cutoffAlpha, 0.0001, 0.999), sr);
    const double cTone = conv(std::clamp(0.22 * s.toneFactor, 0.08, 0.92), sr);
    const double b0 = conv(0.026, sr);
    const double b1 = conv(0.081, sr);
    const double cHi = conv(0.44, sr);
    const double cLo = conv(0.15, sr);
    // Read after the hand-over above, so a shake starting in this block already uses its own
    // pitch.
    const double sHi = conv(std::clamp(0.26 * snowShakePitchScale, 0.0001, 0.62), sr);
    const double sLo = conv(std::clamp(0.062 * snowShakePitchScale, 0.0001, 0.28), sr);
    // Glide steps per sample: the rain level closes in with a time constant of 1 / 4.5, about 0.22
    // seconds, and the master gain with 1 / 14, about 0.07.
    const double kRain = std::min(4.5 * dt, 1.0);
    const double kAmb = std::min(14 * dt, 1.0);
    // The share of the treble above the low-pass that is added back. Tone 1 gives 0.65, tone 2 is
    // capped at 0.65 + 0.55 = 1.2, and tone 0.5 at 0.65 - 0.35 = 0.3.
    const double K = 0.65 + std::clamp((s.toneFactor - 1) * 0.75, -0.35, 0.55);
    const double skimDecay = std::max(1 - 6.5 * dt, 0.0);
    const double rustleGrainRate = std::min(36 * dt, 1.0);
    const double snowGrainRate = std::min(42 * dt, 1.0);
    const RainPCMBuffer* buffer = s.buffer;
    const bool bufferPlayable =
        buffer != nullptr && buffer->ptrL != nullptr && buffer->ptrR != nullptr && buffer->frameCount >= 3;
    // Loop frames per output sample: a 44100 Hz loop at 48000 Hz advances by 0.91875, which keeps
    // its pitch.
    const double rateRatio = (bufferPlayable ? buffer->sampleRate : 48000.0) / sr;
    // Reaches full level after about 6 ms, 288 samples at 48 kHz.
    const double fadeStep = 166.67 * dt;
    const double P = std::max(s.petalVolume, 0.25);
    const double B = 0.8 * s.celestialVolume;
    // Equal-power panning: the squares of the two gains add up to 1. Pan 0 gives 0.707 on both
    // sides; pan 1 gives about 0.17 left and 0.985 right, so the far side is not cut off entirely.
    const double ra = (rustlePan * 0.78 + 1) * kPi / 4;
    const double rustleGainL = std::cos(ra);
    const double rustleGainR = std::sin(ra);
    const double sb = (snowShakePan * 0.8 + 1) * kPi / 4;
    const double snowGainL = std::cos(sb);
    const double snowGainR = std::sin(sb);
    const double rainTargetNow = renderRainTarget;

    // These lengths must match the ones tested in the sample loop. The ages are captured by
    // reference, so the call after rendering sees them advanced.
    auto burstsFinished = [&] { return breezeAge >= 3.2 && rustleAge >= 1.35 && snowShakeAge >= 1.25; };
    const double G = std::max(rainTargetNow, rainPreviewRemaining > 0 ? s.previewLevel : 0.0);
    const bool gainOff = ambientMasterGainCurrent < 0.00005 && target < 0.00005;
    const bool quiet = rainCurrent < 0.0001 && G < 0.0001 && skimEnergy <= 0.001 && burstsFinished();

    if (gainOff || quiet) {
        // One step for the whole block keeps both glides moving during silence. With 512 frames at
        // 48 kHz the gain covers 14 x 512 / 48000, about 15% of the distance; the limit of 1
        // prevents overshoot with long blocks.
        rainCurrent += (G - rainCurrent) * std::min(kRain * n, 1.0);
        ambientMasterGainCurrent += (target - ambientMasterGainCurrent) * std::min(kAmb * n, 1.0);
        std::fill_n(left, n, 0.0f);
        std::fill_n(right, n, 0.0f);
        isSilent = true;
    } else {
        isSilent = false;
        const double frames = bufferPlayable ? static_cast<double>(buffer->frameCount) : 0.0;
        // The bursts' exponentials and sines, stepped per sample from their values at the block's first
        // sample (age + dt) instead of evaluated per sample.
        using SynthDSP::DecayStep;
        using SynthDSP::SineStep;
        const double breezeT = breezeAge + dt;
        SineStep breezeRise(kPi / 1.2, breezeT, 0, dt);
        // Before age 0.45 this exponential is above 1 and is not applied. It is still stepped on
        // each breeze sample, since skipping next() would leave it behind the age; the delayed
        // releases of the rustle and the powder work the same way.
        DecayStep breezeFall(1.4, breezeT - 0.45, dt);
        const double rustleT = rustleAge + dt;
        DecayStep rustleAttack(38, rustleT, dt);
        DecayStep rustleRelease(2.95, rustleT - 0.08, dt);
        SineStep rustleFlutter(18.5, rustleT, 0.4, dt);
        DecayStep rustleFlutterFall(1.8, rustleT, dt);
        const double snowT = snowShakeAge + dt;
        const double p = snowShakePitchScale;
        DecayStep thumpGlide(36, snowT, dt);
        DecayStep thumpAttack(210, snowT, dt);
        DecayStep thumpFall(31, snowT, dt);
        SineStep flakeFlutter(21.5 * p, snowT, 0, dt);
        DecayStep flakeAttack(65, snowT, dt);
        DecayStep flakeFall(4.6, snowT, dt);
        DecayStep powderFall(3.15, snowT - 0.12, dt);
        SineStep powderFlutter(31, snowT, 0.9, dt);
        for (int j = 0; j < n; ++j) {
            double goal = rainTargetNow;
            if (rainPreviewRemaining > 0) {
                rainPreviewRemaining = std::max(rainPreviewRemaining - dt, 0.0);
                // Full level for 2.65 seconds, then a straight fade over the last 0.55: with 0.275
                // seconds left, q is 0.5 and the preview asks for half its level. A higher rain
                // target wins.
                const double q = rainPreviewRemaining / 0.55;
                goal = q < 1 ? std::max(rainTargetNow, s.previewLevel * q)
                             : std::max(rainTargetNow, s.previewLevel);
            }
            rainCurrent += (goal - rainCurrent) * kRain;
            ambientMasterGainCurrent += (target - ambientMasterGainCurrent) * kAmb;
            if (ambientMasterGainCurrent < 0.00005) {
                left[j] = 0;
                right[j] = 0;
                // Skips the ages together with their steppers, so the two stay in step when the
                // gain returns.
                continue;
            }
            double oL = 0;
            double oR = 0;

            if (rainCurrent > 0.0001 && bufferPlayable) {
                double cursor = rainReadCursor;
                // The cursor survives a change of loop, so it can lie beyond the end of a shorter
                // one.
                if (!std::isfinite(cursor) || cursor < 0) {
                    cursor = 0;
                } else if (cursor >= frames) {
                    cursor = std::fmod(cursor, frames);
                }
                const std::int64_t last = buffer->frameCount - 1;
                const std::int64_t i = std::clamp<std::int64_t>(static_cast<std::int64_t>(cursor), 0, last);
                // The last frame blends into frame 0, which closes the loop: with 100 frames and
                // cursor 99.25, frame 99 counts 0.75 and frame 0 counts 0.25.
                const std::int64_t i2 = i + 1 > last ? 0 : i + 1;
                const double f = std::clamp(cursor - static_cast<double>(i), 0.0, 1.0);
                const double sL = ((1 - f) * buffer->ptrL[i] + f * buffer->ptrL[i2]) / 32767.0;
                const double sR = ((1 - f) * buffer->ptrR[i] + f * buffer->ptrR[i2]) / 32767.0;
                cursor += rateRatio;
                if (cursor >= frames) {
                    cursor = std::fmod(cursor, frames);
                }
                rainReadCursor = cursor;
                if (rainBufferFadeGain < 1) {
                    rainBufferFadeGain = std::min(rainBufferFadeGain + fadeStep, 1.0);
                }
                lpRealRainL += (sL - lpRealRainL) * cTone;
                lpRealRainR += (sR - lpRealRainR) * cTone;
                const double level = rainBufferFadeGain * rainCurrent * 0.825;
                oL += level * (lpRealRainL + (sL - lpRealRainL) * K);
                oR += level * (lpRealRainR + (sR - lpRealRainR) * K);
            }

            const bool breezeOn = breezeAge < 3.2;
            const bool rustleOn = rustleAge < 1.35;
            const bool snowOn = snowShakeAge < 1.25;
            // Noise and the filters below advance only while a texture needs them.
            if (skimEnergy > 0.001 || breezeOn || rustleOn || snowOn) {
                const double wL = SynthDSP::xorshiftSigned(audioRenderRngState);
                const double wR = SynthDSP::xorshiftSigned(audioRenderRngState);
                pkL0 = 0.99765 * pkL0 + 0.099046 * wL;
                pkL1 = 0.963 * pkL1 + 0.2965164 * wL;
                pkL2 = 0.57 * pkL2 + 1.0526913 * wL;
                // Three one-pole filters of different speed plus some white noise approximate pink
                // noise, with less energy towards the treble.
                const double pinkL = (pkL0 + pkL1 + pkL2 + 0.1848 * wL) * 0.24;
                pkR0 = 0.99765 * pkR0 + 0.099046 * wR;
                pkR1 = 0.963 * pkR1 + 0.2965164 * wR;
                pkR2 = 0.57 * pkR2 + 1.0526913 * wR;
                const double pinkR = (pkR0 + pkR1 + pkR2 + 0.1848 * wR) * 0.24;
                // Skim uses the difference of the two stages as a band, breeze the first stage,
                // and rustle the pink noise above the second, so this has to run before them.
                lpRainL1 += (pinkL - lpRainL1) * cCut;
                lpRainL2 += (lpRainL1 - lpRainL2) * cCut;
                lpRainR1 += (pinkR - lpRainR1) * cCut;
                lpRainR2 += (lpRainR1 - lpRainR2) * cCut;

                if (skimEnergy > 0.001) {
                    const double e = skimEnergy;
                    oL += e * 0.032 * (lpRainL1 - lpRainL2);
                    oR += e * 0.032 * (lpRainR1 - lpRainR2);
                    skimEnergy = e * skimDecay;
                }
                if (breezeOn) {
                    breezeAge += dt;
                    const double age = breezeAge;
                    const double rise = breezeRise.next(); // sin(age / 0.6 x pi/2)
                    const double fall = breezeFall.next(); // exp(-1.4 (age - 0.45))
                    const double u = age < 0.6 ? rise : 1.0;
                    // Rise and fall overlap without a jump: at 0.45 the rise is 0.92 and the fall
                    // starts at 1; at 0.6 the rise is complete and the fall has reached about
                    // 0.81.
                    const double W = age >= 0.45 ? u * fall : u;
                    // The filter opens with the envelope, so the breeze is brighter at its peak
                    // than at its ends.
                    const double coef = b0 + (b1 - b0) * W;
                    lpBreezeL += (lpRainL1 - lpBreezeL) * coef;
                    lpBreezeR += (lpRainR1 - lpBreezeR) * coef;
                    oL += W * lpBreezeL * 0.1 * B;
                    oR += W * lpBreezeR * 0.1 * B;
                }
                if (rustleOn) {
                    rustleAge += dt;
                    const double a = rustleAge;
                    double env = 1 - rustleAttack.next();        // 1 - exp(-38 a)
                    const double release = rustleRelease.next(); // exp(-2.95 (a - 0.08))
                    if (a >= 0.08) {
                        env *= release;
                    }
                    const double flutter = 0.36 * rustleFlutter.next(); // sin(18.5 a + 0.4)
                    // Before the envelope this swings between 0.28 and 1 at most, and settles at
                    // 0.64 as the flutter dies away.
                    const double amp = (rustleFlutterFall.next() * flutter + 0.64) * env * rustleStrength;
                    rustleGrainL += (std::abs(wL) * 1.15 + 0.25 - rustleGrainL) * rustleGrainRate;
                    rustleGrainR += (std::abs(wR) * 1.15 + 0.25 - rustleGrainR) * rustleGrainRate;
                    lpRustleHighL += (wL - lpRustleHighL) * cHi;
                    lpRustleLowL += (lpRustleHighL - lpRustleLowL) * cLo;
                    lpRustleHighR += (wR - lpRustleHighR) * cHi;
                    lpRustleLowR += (lpRustleHighR - lpRustleLowR) * cLo;
                    const double rL = 0.145 * rustleGrainL * (lpRustleHighL - lpRustleLowL) +
                                      0.085 * 0.55 * (pinkL - lpRainL2);
                    const double rR = 0.145 * rustleGrainR * (lpRustleHighR - lpRustleLowR) +
                                      0.085 * 0.55 * (pinkR - lpRainR2);
                    oL += amp * P * rustleGainL * rL;
                    oR += amp * P * rustleGainR * rR;
                }
                if (snowOn) {
                    snowShakeAge += dt;
                    const double a = snowShakeAge;
                    // exp(-36 a), exp(-210 a), exp(-31 a), sin(21.5 a p), exp(-65 a), exp(-4.6 a)
                    snowShakeThumpPhase += (78 * thumpGlide.next() + 54) * p * 2 * kPi * dt;
                    // The phase is summed up because the frequency glides, from 132 Hz towards 54
                    // Hz at pitch 1. The attack starts at 0, so the thump sets in without a click.
                    const double thump =
                        std::sin(snowShakeThumpPhase) * (1 - thumpAttack.next()) * thumpFall.next() * 0.135;
                    const double fl = (0.64 * std::abs(flakeFlutter.next()) + 0.36) *
                                      (1 - flakeAttack.next()) * flakeFall.next();
                    snowFlakeGrainL += (std::abs(wL) * 1.22 + 0.22 - snowFlakeGrainL) * snowGrainRate;
                    snowFlakeGrainR += (std::abs(wR) * 1.22 + 0.22 - snowFlakeGrainR) * snowGrainRate;
                    lpRustleHighL += (wL - lpRustleHighL) * cHi;
                    lpRustleLowL += (lpRustleHighL - lpRustleLowL) * cLo;
                    lpRustleHighR += (wR - lpRustleHighR) * cHi;
                    lpRustleLowR += (lpRustleHighR - lpRustleLowR) * cLo;
                    const double flakeL = fl * (lpRustleHighL - lpRustleLowL) * snowFlakeGrainL * 0.165;
                    const double flakeR = fl * (lpRustleHighR - lpRustleLowR) * snowFlakeGrainR * 0.165;
                    const double powderRelease = powderFall.next();   // exp(-3.15 (a - 0.12))
                    const double powderWobble = powderFlutter.next(); // sin(31 a + 0.9)
                    double c = 0;
                    if (a >= 0.025) {
                        // The powder sets in after the thump, rising as a square: at 0.12 seconds
                        // it is (0.095 / 0.12)^2, about 0.63, and from there the release pulls it
                        // down.
                        c = std::min((a - 0.025) / 0.12, 1.0);
                        c *= c;
                        if (a >= 0.12) {
                            c *= powderRelease;
                        }
                    }
                    const double cm = c * (0.78 + 0.22 * powderWobble);
                    lpSnowPowderHighL += (pinkL - lpSnowPowderHighL) * sHi;
                    lpSnowPowderLowL += (lpSnowPowderHighL - lpSnowPowderLowL) * sLo;
                    lpSnowPowderHighR += (pinkR - lpSnowPowderHighR) * sHi;
                    lpSnowPowderLowR += (lpSnowPowderHighR - lpSnowPowderLowR) * sLo;
                    const double powderL =
                        (lpSnowPowderHighL - lpSnowPowderLowL) * (0.65 + 0.35 * snowFlakeGrainL) * cm * 0.42;
                    const double powderR =
                        (lpSnowPowderHighR - lpSnowPowderLowR) * (0.65 + 0.35 * snowFlakeGrainR) * cm * 0.42;
                    const double tL = (flakeL + thump + powderL) * snowShakeStrength;
                    const double tR = (flakeR + thump + powderR) * snowShakeStrength;
                    // A 14% share of the opposite channel is mixed in, so a strongly panned shake
                    // is still heard on both sides.
                    oL += tL * snowGainL + 0.14 * tR * snowGainR;
                    oR += 0.14 * tL * snowGainL + tR * snowGainR;
                }
            }
            const float gain = static_cast<float>(ambientMasterGainCurrent * 1.35);
            left[j] = SynthDSP::softClip(gain * static_cast<float>(oL));
            right[j] = SynthDSP::softClip(gain * static_cast<float>(oR));
        }
    }

    // Idle detection and publication.
    bool reportIdle = false;
    // A block that found the lock busy has voicesBusy set, so it restarts the count and cannot
    // report idle with an unset epoch.
    if (rainTargetNow < 0.0001 && !s.realMusic && rainPreviewRemaining <= 0.001 && rainCurrent <= 0.0001 &&
        skimEnergy <= 0.001 && burstsFinished() && !s.voicesBusy) {
        // With 512 frames at 48 kHz, 1.5 seconds take 141 blocks in a row. The count then starts
        // over, so lasting silence is reported again.
        idleSilenceSeconds += n * dt;
        if (idleSilenceSeconds >= 1.5) {
            idleSilenceSeconds = 0;
            reportIdle = true;
        }
    } else {
        idleSilenceSeconds = 0;
    }
    if (reportIdle) {
        // Kept in members so that a busy lock below only delays the report to a later block. The
        // epoch is the one of the block that measured the silence, which lets a reader notice
        // activity that began since.
        idleReportPending = true;
        idleReportEpoch = s.epoch;
    }
    if (lock.try_lock()) {
        // When the lock is busy, the levels published last simply stand.
        lastRenderedRainLevel = std::max(ambientMasterGainCurrent, 0.0) * rainCurrent;
        lastRenderedMasterLevel = std::max(masterGainCurrent, ambientMasterGainCurrent);
        if (idleReportPending) {
            ambientAndVoicesIdle = true;
            idleEpochSnapshot = idleReportEpoch;
            idleReportPending = false;
        }
        lock.unlock();
    }
}
