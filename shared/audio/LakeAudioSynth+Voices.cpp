// The voice pool, the reverb and the output stage of the voice node. Render thread, except
// queueVoiceLocked (main thread, lock held) and configureReverb before the engine runs.
#include "shared/audio/LakeAudioSynth.h"
#include "shared/audio/SynthDSP.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr std::array<int, 4> kCombBaseL{1697, 1762, 1624, 1549};
constexpr std::array<int, 4> kCombBaseR{1722, 1787, 1649, 1574};
constexpr std::array<int, 2> kAllPassBaseL{245, 605};
constexpr std::array<int, 2> kAllPassBaseR{270, 630};

double attackSeconds(std::int32_t kind) {
    switch (kind) {
    case 1:
        return 0.035;
    case 2:
        return 0.006;
    default:
        return 0.016;
    }
}

double triangle(double p) {
    if (p < 0.25) {
        return 4 * p;
    }
    if (p < 0.75) {
        return 2 - 4 * p;
    }
    return 4 * p - 4;
}

// The envelope value a voice of that age has now, without advancing it.
double envelopeNow(const SynthVoice& v) {
    const double attack = attackSeconds(v.kind);
    return v.age < attack ? v.amp * v.age / attack : v.envVal;
}

// The output value of a voice as it stands, without advancing it.
double presentValue(const SynthVoice& v) {
    const double e = envelopeNow(v);
    switch (v.kind) {
    case 1:
        return v.oscSin * e;
    case 2:
        return std::sin(v.phase1) * e;
    default: {
        const double g = v.age < v.g2Dur ? v.g2Val : 0.0;
        return (v.oscSin + g * triangle(v.phase2Unit)) * e;
    }
    }
}

} // namespace

bool LakeAudioSynth::queueVoiceLocked(SynthVoiceKind kind, double freq, double decaySec, double amp,
                                      double pan) {
    if (!(amp > 0.0005) || pendingVoiceCount >= maxPendingVoices) {
        return false;
    }
    pendingVoices[static_cast<std::size_t>(pendingVoiceCount)] =
        PendingVoice{static_cast<std::int32_t>(kind), freq, decaySec, amp, pan};
    ++pendingVoiceCount;
    ambientAndVoicesIdle = false;
    return true;
}

void LakeAudioSynth::configureReverb(double rate) {
    const double s = std::clamp(rate, 8000.0, 192000.0);
    if (std::abs(s - reverb.reverbConfiguredSampleRate) <= 1) {
        return;
    }
    reverb.reverbConfiguredSampleRate = s;
    int offset = 0;
    const int usable = reverbBufferFloats - 16;
    auto place = [&](int base, int& off, int& len) {
        const int wanted = static_cast<int>(std::round(base * s / 48000.0));
        off = offset;
        len = std::max(1, std::min(wanted, usable - offset));
        offset += len;
    };
    for (int i = 0; i < 4; ++i) {
        place(kCombBaseL[i], reverb.combOffL[i], reverb.combLenL[i]);
    }
    for (int i = 0; i < 4; ++i) {
        place(kCombBaseR[i], reverb.combOffR[i], reverb.combLenR[i]);
    }
    for (int i = 0; i < 2; ++i) {
        place(kAllPassBaseL[i], reverb.apOffL[i], reverb.apLenL[i]);
    }
    for (int i = 0; i < 2; ++i) {
        place(kAllPassBaseR[i], reverb.apOffR[i], reverb.apLenR[i]);
    }
    clearReverb();
}

void LakeAudioSynth::clearReverb() {
    std::fill(reverbBuf.begin(), reverbBuf.end(), 0.0f);
    reverb.combIdxL.fill(0);
    reverb.combIdxR.fill(0);
    reverb.combFltL.fill(0);
    reverb.combFltR.fill(0);
    reverb.apIdxL.fill(0);
    reverb.apIdxR.fill(0);
    reverb.wetPostLpL = 0;
    reverb.wetPostLpR = 0;
    reverb.reverbTailFramesRemaining = 0;
}

void LakeAudioSynth::startVoice(const PendingVoice& r) {
    int slot = -1;
    for (int i = 0; i < maxVoices; ++i) {
        if (!voices[static_cast<std::size_t>(i)].active) {
            slot = i;
            ++renderActiveVoiceCount;
            break;
        }
    }
    if (slot < 0) {
        double best = 0;
        for (int i = 0; i < maxVoices; ++i) {
            const SynthVoice& v = voices[static_cast<std::size_t>(i)];
            const double score = envelopeNow(v) - std::min(v.age * 0.00005, 0.0005);
            if (slot < 0 || score < best) {
                best = score;
                slot = i;
            }
        }
        const SynthVoice& stolen = voices[static_cast<std::size_t>(slot)];
        const double value = presentValue(stolen);
        stealFadeL = std::clamp(stealFadeL + stolen.panL * static_cast<float>(value), -0.8f, 0.8f);
        stealFadeR = std::clamp(stealFadeR + stolen.panR * static_cast<float>(value), -0.8f, 0.8f);
    }

    const double f = std::clamp(r.freq, 45.0, 4200.0);
    const double decay = std::max(r.decaySec, 0.12);
    const double a = (std::clamp(r.pan, -0.9, 0.9) + 1) * kPi / 4;
    const double dt = 1.0 / std::max(sampleRate.load(std::memory_order_relaxed), 8000.0);
    const double w = 2 * kPi * f * dt;
    const std::int32_t kind = std::clamp(r.kind, 0, 2);
    double g = 0.194;
    if (kind == 0) {
        g = std::max(decay - 0.016, 0.05);
    } else if (kind == 1) {
        g = std::max(decay - 0.035, 0.05);
    }
    const double g2Dur = std::min(0.35 * decay, 0.45);

    SynthVoice& v = voices[static_cast<std::size_t>(slot)];
    v.active = true;
    v.kind = kind;
    v.freq = f;
    v.instFreq = f;
    v.freqSweepMul = kind == 2 ? std::pow(1.62, dt / 0.16) : 1.0;
    v.decaySec = decay;
    v.oscSin = 0;
    v.oscCos = 1;
    v.sinStep = std::sin(w);
    v.cosStep = std::cos(w);
    v.phase1 = 0;
    v.phase2Unit = 0;
    v.phase2UnitInc = std::min(2 * f * dt, 0.48);
    v.age = 0;
    v.amp = r.amp;
    v.envVal = r.amp;
    v.envDecayMul = std::pow(0.0001 / std::max(r.amp, 0.0002), dt / g);
    v.g2Val = 0.14;
    v.g2Dur = g2Dur;
    v.g2DecayMul = std::exp(-4.9416424 * dt / std::max(g2Dur, 0.01));
    v.panL = static_cast<float>(std::cos(a));
    v.panR = static_cast<float>(std::sin(a));
}

void LakeAudioSynth::renderVoices(bool& isSilent, int n, float* left, float* right) noexcept {
    if (left == nullptr || right == nullptr) {
        isSilent = true;
        return;
    }
    const double rate = sampleRate.load(std::memory_order_relaxed);
    const double dt = 1.0 / std::max(rate, 8000.0);
    const double k = std::min(14 * dt, 1.0);

    // Never wait for the main thread: when it holds the lock, the requests wait for the next block.
    int m = 0;
    if (lock.try_lock()) {
        renderMasterGainTarget = masterGainTarget;
        m = pendingVoiceCount;
        std::copy_n(pendingVoices.begin(), m, renderPendingVoices.begin());
        pendingVoiceCount = 0;
        lock.unlock();
    }
    const double target = renderMasterGainTarget;
    if (m > 0) {
        configureReverb(rate);
        for (int i = 0; i < m; ++i) {
            if (renderPendingVoices[static_cast<std::size_t>(i)].amp > 0.0005) {
                startVoice(renderPendingVoices[static_cast<std::size_t>(i)]);
            }
        }
    }

    const double sr = std::max(rate, 8000.0);
    if (renderActiveVoiceCount > 0) {
        reverb.reverbTailFramesRemaining = static_cast<int>(2.15 * sr);
    }
    auto nothingSounds = [&] {
        return renderActiveVoiceCount == 0 && reverb.reverbTailFramesRemaining <= 0 &&
               std::abs(stealFadeL) < 0.00001f && std::abs(stealFadeR) < 0.00001f;
    };
    const bool masterOff = masterGainCurrent < 0.00005 && target < 0.00005;

    if (masterOff || nothingSounds()) {
        masterGainCurrent += (target - masterGainCurrent) * std::min(k * n, 1.0);
        if (masterGainCurrent < 0.00005 && target < 0.00005) {
            masterGainCurrent = 0;
        }
        if (target < 0.00005 && reverb.reverbTailFramesRemaining > 0 && masterGainCurrent < 0.00005) {
            clearReverb();
        }
        stealFadeL = 0;
        stealFadeR = 0;
        std::fill_n(left, n, 0.0f);
        std::fill_n(right, n, 0.0f);
        isSilent = true;
    } else {
        isSilent = false;
        // Reverb coefficients for this rate.
        float d = 0.165f;
        float c = 0.155f;
        if (std::abs(sr - 48000) >= 1) {
            const double q = 48000 / sr;
            d = static_cast<float>(std::clamp(1 - std::pow(0.835, q), 0.001, 0.995));
            c = static_cast<float>(std::clamp(1 - std::pow(0.845, q), 0.001, 0.995));
        }
        const float history = 1 - d;
        float* buf = reverbBuf.data();
        ReverbState& rv = reverb;
        // One side's four damped combs in parallel; returns the sum of their outputs.
        auto combs = [buf, history, d](const std::array<int, 4>& off, const std::array<int, 4>& len,
                                       std::array<int, 4>& idx, std::array<float, 4>& flt, float in) {
            float sum = 0;
            for (int i = 0; i < 4; ++i) {
                float* line = buf + off[i];
                const float y = line[idx[i]];
                flt[i] = flt[i] * history + d * y;
                line[idx[i]] = flt[i] * 0.815f + in;
                if (++idx[i] >= len[i]) {
                    idx[i] = 0;
                }
                sum += y;
            }
            return sum;
        };
        // One side's two all-passes in series.
        auto allPasses = [buf](const std::array<int, 2>& off, const std::array<int, 2>& len,
                               std::array<int, 2>& idx, float x) {
            for (int i = 0; i < 2; ++i) {
                float* line = buf + off[i];
                const float b = line[idx[i]];
                line[idx[i]] = b * 0.5f + x;
                x = b - x;
                if (++idx[i] >= len[i]) {
                    idx[i] = 0;
                }
            }
            return x;
        };

        for (int j = 0; j < n; ++j) {
            masterGainCurrent += (target - masterGainCurrent) * k;
            if (masterGainCurrent < 0.00005 || nothingSounds()) {
                left[j] = 0;
                right[j] = 0;
                continue;
            }
            float dryL = stealFadeL;
            float dryR = stealFadeR;
            if (std::abs(stealFadeL) > 0.000001f || std::abs(stealFadeR) > 0.000001f) {
                stealFadeL *= 0.92f;
                stealFadeR *= 0.92f;
            } else {
                stealFadeL = 0;
                stealFadeR = 0;
            }

            if (renderActiveVoiceCount > 0) {
                for (SynthVoice& v : voices) {
                    if (!v.active) {
                        continue;
                    }
                    const double age = v.age + dt;
                    const bool ended = v.kind == 2 ? age > 0.24 : age > v.decaySec + 0.05;
                    if (ended) {
                        v.active = false;
                        v.age = age;
                        renderActiveVoiceCount = std::max(renderActiveVoiceCount - 1, 0);
                        continue;
                    }
                    const double attack = attackSeconds(v.kind);
                    double e;
                    if (age < attack) {
                        e = v.amp * age / attack;
                    } else {
                        e = v.envVal;
                        v.envVal *= v.envDecayMul;
                    }
                    double s;
                    if (v.kind == 2) {
                        if (age < 0.16) {
                            v.instFreq *= v.freqSweepMul;
                        }
                        v.phase1 += 2 * kPi * v.instFreq * dt;
                        if (v.phase1 >= 2 * kPi) {
                            v.phase1 -= 2 * kPi;
                        }
                        s = e * std::sin(v.phase1);
                    } else {
                        const double os = v.oscSin * v.cosStep + v.oscCos * v.sinStep;
                        const double oc = v.oscCos * v.cosStep - v.oscSin * v.sinStep;
                        v.oscSin = os;
                        v.oscCos = oc;
                        if (v.kind == 0) {
                            double p = v.phase2Unit + v.phase2UnitInc;
                            if (p >= 1) {
                                p -= 1;
                            }
                            v.phase2Unit = p;
                            double g = 0;
                            if (age < v.g2Dur) {
                                g = v.g2Val;
                                v.g2Val *= v.g2DecayMul;
                            }
                            s = e * (os + g * triangle(p));
                        } else {
                            s = e * os;
                        }
                    }
                    v.age = age;
                    dryL += v.panL * static_cast<float>(s);
                    dryR += v.panR * static_cast<float>(s);
                }
            } else {
                --rv.reverbTailFramesRemaining;
            }

            // Reverb: four combs and two all-passes per side.
            const float inL = (0.72f * dryL + 0.28f * dryR) * 0.18f;
            const float inR = (0.72f * dryR + 0.28f * dryL) * 0.18f;
            const float xL = allPasses(rv.apOffL, rv.apLenL, rv.apIdxL,
                                       combs(rv.combOffL, rv.combLenL, rv.combIdxL, rv.combFltL, inL));
            const float xR = allPasses(rv.apOffR, rv.apLenR, rv.apIdxR,
                                       combs(rv.combOffR, rv.combLenR, rv.combIdxR, rv.combFltR, inR));
            rv.wetPostLpL += (xL - rv.wetPostLpL) * c;
            rv.wetPostLpR += (xR - rv.wetPostLpR) * c;
            const float outL = 0.76f * dryL + 0.34f * rv.wetPostLpL;
            const float outR = 0.76f * dryR + 0.34f * rv.wetPostLpR;
            const float gain = static_cast<float>(masterGainCurrent * 1.15);
            left[j] = SynthDSP::softClip(outL * gain);
            right[j] = SynthDSP::softClip(outR * gain);
        }
        if (renderActiveVoiceCount == 0 && reverb.reverbTailFramesRemaining <= 0) {
            clearReverb();
        }
    }

    // Publish, without waiting: a busy lock leaves it for the next block.
    const bool hasActive = renderActiveVoiceCount > 0 || reverb.reverbTailFramesRemaining > 0;
    if (voicePublishPending || renderActiveVoiceCount != lastPublishedVoiceSnapshot ||
        hasActive != lastPublishedHasActiveVoices) {
        lastPublishedVoiceSnapshot = renderActiveVoiceCount;
        lastPublishedHasActiveVoices = hasActive;
        if (lock.try_lock()) {
            activeVoiceCountSnapshot = renderActiveVoiceCount;
            hasActiveSynthVoicesLocked = hasActive;
            lock.unlock();
            voicePublishPending = false;
        } else {
            voicePublishPending = true;
        }
    }

    for (SynthVoice& v : voices) {
        if (v.active && v.kind != 2) {
            const double scale = 1.5 - 0.5 * (v.oscSin * v.oscSin + v.oscCos * v.oscCos);
            v.oscSin *= scale;
            v.oscCos *= scale;
        }
    }
}
