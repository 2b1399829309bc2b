// Analysis of the music the tap delivers (eight Goertzel bands, energy, onsets) on the analysis
// thread, and the per-consumer spectrum sample on the main thread. The two meet under energyLock.
#include "platform/WorkQueue.h"
#include "shared/audio/MusicPlayerEngine.h"

#include "shared/audio/MusicRenderNode.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace {

constexpr std::array<float, 8> kBandHz = {60, 130, 260, 520, 1050, 2100, 4200, 8400};
constexpr std::array<double, 16> kOnsetPitch = {123.47, 138.59, 164.81, 185.0,  185.0,  220.0,
                                                246.94, 277.18, 220.0,  246.94, 277.18, 329.63,
                                                246.94, 329.63, 369.99, 440.0};
constexpr int kTapFrames = 1024;

float fracf(float x) {
    return x - std::floor(x);
}

} // namespace

void MusicPlayerEngine::tapThreadRun() {
    platform::nameCurrentThread("MusicTap");
    while (!tapThreadStopping_.load()) {
        drainTap();
        std::this_thread::sleep_for(std::chrono::milliseconds(tapActive_.load() ? 5 : 40));
    }
}

void MusicPlayerEngine::drainTapForTesting() {
    drainTap();
}

void MusicPlayerEngine::drainTap() {
    std::lock_guard serial(tapThreadLock_);
    std::array<float, kTapFrames> left{};
    std::array<float, kTapFrames> right{};
    std::uint64_t epoch = 0;
    double rate = 48000;
    {
        std::lock_guard guard(energyLock);
        epoch = tapEpoch;
        rate = tapSampleRate;
    }
    if (epoch != drainedEpoch_) {
        tapRing_->dropEarlierSessions(); // frames of an earlier tap
        drainedEpoch_ = epoch;
    }
    while (tapRing_->read(left.data(), right.data(), kTapFrames)) {
        analyzeTapBuffer(left.data(), right.data(), kTapFrames, rate, epoch);
    }
}

MusicPlayerEngine::TapWindows MusicPlayerEngine::tapWindows(int frames, double sampleRate) {
    const double rate = sampleRate > 0 ? sampleRate : 48000;
    const int n0 = std::clamp(static_cast<int>(std::lround(rate / 48000.0 * 256.0)), 128, 1024);
    TapWindows w;
    w.length = std::min(n0, frames);
    if (frames <= 0) {
        return w;
    }
    if (w.length == frames) {
        w.count = 1;
        return w;
    }
    int hop = n0;
    if (frames > 64 * n0) {
        hop = std::max(2 * n0, (frames - w.length) / 32);
    } else if (frames > 32 * n0) {
        hop = 2 * n0;
    }
    for (int start = 0; start + w.length < frames && w.count + 1 < static_cast<int>(w.starts.size());
         start += hop) {
        w.starts[static_cast<std::size_t>(w.count++)] = start;
    }
    w.starts[static_cast<std::size_t>(w.count++)] = frames - w.length;
    return w;
}

void MusicPlayerEngine::analyzeTapBuffer(const float* left, const float* right, int frames,
                                         double sampleRate) {
    std::uint64_t epoch = 0;
    {
        std::lock_guard guard(energyLock);
        epoch = tapEpoch;
    }
    analyzeTapBuffer(left, right, frames, sampleRate, epoch);
}

void MusicPlayerEngine::analyzeTapBuffer(const float* left, const float* right, int frames, double sampleRate,
                                         std::uint64_t epoch) {
    if (left == nullptr || frames <= 0) {
        return;
    }
    const int F = frames;
    const double R = sampleRate > 0 ? sampleRate : 48000;
    const TapWindows windows = tapWindows(F, R);
    const int N = windows.length;
    std::array<float, 8> coeff{};
    std::array<bool, 8> measured{};
    std::array<float, 8> peaks{};
    for (int j = 0; j < 8; ++j) {
        measured[static_cast<std::size_t>(j)] = kBandHz[static_cast<std::size_t>(j)] < 0.47 * R;
        coeff[static_cast<std::size_t>(j)] =
            measured[static_cast<std::size_t>(j)]
                ? 2.0f * std::cos(static_cast<float>(2 * std::numbers::pi *
                                                     kBandHz[static_cast<std::size_t>(j)] / R))
                : 0.0f;
    }
    // The mixed window; on the stack while it is small.
    std::array<float, 240> small{};
    std::vector<float> large;
    float* mixed = small.data();
    if (N > static_cast<int>(small.size())) {
        large.resize(static_cast<std::size_t>(N));
        mixed = large.data();
    }
    const double now = uptime();

    std::lock_guard guard(energyLock);
    if (epoch != tapEpoch) {
        return; // the tap was removed or installed again since these frames were taken
    }
    if (tapShouldAdvancePosition) {
        tapTrackedPositionSeconds += F / R * cachedMelodyPitchForTap;
    }
    const double pitch = cachedMelodyPitchForTap;
    const bool suppress = suppressAudioTapOnsetsForMidi;
    const float g = cachedTapGainCompensation;
    float lMax = 0;

    auto analyzeWindow = [&](int start) {
        float sumL = 0;
        float sumR = 0;
        for (int i = 0; i < N; ++i) {
            const float l = std::clamp(left[start + i] * g, -2.0f, 2.0f);
            sumL += l * l;
            if (right != nullptr) {
                const float r = std::clamp(right[start + i] * g, -2.0f, 2.0f);
                sumR += r * r;
            }
        }
        for (int i = 0; i < N; ++i) {
            const float l = std::clamp(left[start + i] * g, -2.0f, 2.0f);
            if (right == nullptr || sumR <= 1e-12f) {
                mixed[i] = l;
                continue;
            }
            const float r = std::clamp(right[start + i] * g, -2.0f, 2.0f);
            mixed[i] = sumL <= 1e-12f ? r : 0.5f * (l + r);
        }
        float squares = 0;
        for (int i = 0; i < N; ++i) {
            squares += mixed[i] * mixed[i];
        }
        const float level = std::min(1.0f, 5.2f * std::sqrt(squares / static_cast<float>(N)));
        lMax = std::max(lMax, level);
        std::array<float, 8> b{};
        for (std::size_t j = 0; j < 8; ++j) {
            if (!measured[j]) {
                continue;
            }
            float s1 = 0;
            float s2 = 0;
            const float c = coeff[j];
            for (int i = 0; i < N; ++i) {
                const float s = mixed[i] + c * s1 - s2;
                s2 = s1;
                s1 = s;
            }
            const float power = s1 * s1 + s2 * s2 - c * s1 * s2;
            const float m = std::sqrt(std::max(power, 0.0f)) / (0.5f * static_cast<float>(N));
            b[j] = std::min(1.0f, std::pow((0.85f * static_cast<float>(j) + 2.8f) * m, 0.7f));
            peaks[j] = std::max(peaks[j], b[j]);
        }
        const float bass = (b[0] + b[1] + 0.5f * b[2]) / 2.5f;
        float flux = 0;
        int dominant = 2;
        float best = 0;
        for (std::size_t j = 0; j < 8; ++j) {
            const float d = std::max(b[j] - prevRawBands[j], 0.0f);
            prevRawBands[j] = b[j];
            const float rise = (j >= 2 && j <= 6 ? 1.35f : 1.0f) * d;
            flux += rise;
            if (rise > best) {
                best = rise;
                dominant = static_cast<int>(j);
            }
        }
        const bool kick = bass > 0.085f && bass > 1.18f * slowBassEnergy + 0.02f;
        const bool fluxOnset = flux > 0.105f && flux > 1.22f * slowFluxEnergy + 0.024f && level > 0.032f;
        slowBassEnergy = 0.92f * slowBassEnergy + 0.08f * bass;
        slowFluxEnergy = 0.9f * slowFluxEnergy + 0.1f * flux;
        if ((kick || fluxOnset) && !suppress && now - lastAudioTapOnsetUptime >= 0.18) {
            lastAudioTapOnsetUptime = now;
            const auto k = ++audioOnsetStepCounter;
            const float kf = static_cast<float>(k);
            const float strength = std::clamp(std::max(1.35f * level, 1.25f * flux), 0.84f, 1.02f);
            const int band = std::min(dominant, fluxOnset ? 7 : 2);
            const float bn = static_cast<float>(band) / 7.0f;
            const float nx = std::clamp(0.2f + 0.6f * bn + 0.16f * (fracf(0.6180339f * kf) - 0.5f) +
                                            0.05f * std::sin(0.85f * static_cast<float>(band) + 1.91f * kf),
                                        0.16f, 0.84f);
            const float ny =
                std::clamp(0.15f + 0.2f * (0.45f * fracf(0.381966f * kf) + 0.55f * bn), 0.14f, 0.36f);
            ++onsetSequence;
            latestOnsetBand = band;
            latestOnsetStrength = strength;
            latestOnsetNx = nx;
            latestOnsetNy = ny;
            latestOnsetFreqHz =
                kOnsetPitch[static_cast<std::size_t>(std::max<std::int64_t>(0, (k % 2) + 2 * band))] * pitch;
            latestOnsetTimestampUptime = now;
            latestOnsetIsMidi = false;
        }
    };

    for (int w = 0; w < windows.count; ++w) {
        analyzeWindow(windows.starts[static_cast<std::size_t>(w)]);
    }
    latestRmsEnergy = 0.32f * latestRmsEnergy + 0.68f * lMax;
    for (std::size_t j = 0; j < 8; ++j) {
        if (!measured[j]) {
            latestBands[j] = 0;
            prevRawBands[j] = 0;
            continue;
        }
        const float p = peaks[j];
        const float o = latestBands[j];
        latestBands[j] = o + (p > o ? 0.7f : 0.24f) * (p - o);
    }
}

MusicRealtimeSpectrumSample MusicPlayerEngine::spectrumSample(int consumer) {
    if (isMidi() && node_ && (node_->isSequencerPlaying() || node_->isPlayerPlaying()) &&
        !parsedMidiSteps_.empty()) {
        advanceRealtimeMidiSteps();
    } else if (isActivelyPlaying()) {
        playbackPosition();
    }
    const double now = uptime();
    MusicRealtimeSpectrumSample sample;
    bool delivered = false;
    bool fromSteps = false;
    int band = 2;
    {
        std::lock_guard guard(energyLock);
        std::copy(latestBands.begin(), latestBands.begin() + 4, sample.low.begin());
        std::copy(latestBands.begin() + 4, latestBands.end(), sample.high.begin());
        sample.energy = latestRmsEnergy;
        if (now - latestMidiSoftFlowUptime <= 0.08 && latestMidiSoftFlow > 0) {
            sample.energy = std::max(sample.energy, latestMidiSoftFlow);
        }
        const std::uint64_t s = onsetSequence;
        const auto found = lastSeenOnsetSeqByConsumer.find(consumer);
        const std::uint64_t seen = found == lastSeenOnsetSeqByConsumer.end() ? 0 : found->second;
        const double age = now - latestOnsetTimestampUptime;
        if (s != 0 && s != seen && age >= -0.005 && age <= 0.08) {
            if (lastSeenOnsetSeqByConsumer.size() >= 32 && found == lastSeenOnsetSeqByConsumer.end()) {
                std::erase_if(lastSeenOnsetSeqByConsumer,
                              [s](const auto& entry) { return entry.second != s; });
            }
            lastSeenOnsetSeqByConsumer[consumer] = s;
            delivered = true;
            band = latestOnsetBand;
            fromSteps = latestOnsetIsMidi;
            sample.kick = true;
            sample.onsetStrength = latestOnsetStrength;
            sample.onsetNx = latestOnsetNx;
            sample.onsetNy = latestOnsetNy;
            sample.onsetFreqHz = latestOnsetFreqHz;
        } else if (s != 0 && s != seen && age > 0.08) {
            lastSeenOnsetSeqByConsumer[consumer] = s; // stale: skipped for good
        }
    }
    if (delivered && fromSteps) {
        const float strength = sample.onsetStrength;
        sample.energy = std::max(sample.energy, 0.62f * strength);
        float* slot = band <= 0   ? &sample.low[0]
                      : band <= 3 ? &sample.low[static_cast<std::size_t>(band)]
                      : band <= 6 ? &sample.high[static_cast<std::size_t>(band - 4)]
                                  : &sample.high[3];
        *slot = std::max(*slot, strength);
    }
    return sample;
}
