#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// Small pieces shared by the synthesizer's two render blocks. Any thread.
namespace SynthDSP {

// Limits to [-3, 3] and bends softly to [-1, 1]: x (x^2 + 27) / (9 x^2 + 27); exactly 1 at 3.
inline float softClip(float x) {
    x = std::clamp(x, -3.0f, 3.0f);
    // Rounding can land a hair above 1 at the top.
    return std::clamp(x * (x * x + 27.0f) / (9.0f * x * x + 27.0f), -1.0f, 1.0f);
}

// One xorshift64* step; returns the output scaled to [-1, 1).
inline double xorshiftSigned(std::uint64_t& x) {
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    return static_cast<double>(static_cast<std::int64_t>(x * 0x2545F4914F6CDD1DULL)) * 0x1p-63;
}

// exp(-rate t) at t, t + dt, t + 2 dt ...: one multiplication a step.
class DecayStep {
public:
    DecayStep(double rate, double t, double dt) : value_(std::exp(-rate * t)), mul_(std::exp(-rate * dt)) {}
    double next() {
        const double v = value_;
        value_ *= mul_;
        return v;
    }

private:
    double value_;
    double mul_;
};

// sin(w t + phase) at t, t + dt, t + 2 dt ...: a rotating phasor.
class SineStep {
public:
    SineStep(double w, double t, double phase, double dt)
        : sin_(std::sin(w * t + phase)), cos_(std::cos(w * t + phase)), stepSin_(std::sin(w * dt)),
          stepCos_(std::cos(w * dt)) {}
    double next() {
        const double v = sin_;
        const double s = sin_ * stepCos_ + cos_ * stepSin_;
        cos_ = cos_ * stepCos_ - sin_ * stepSin_;
        sin_ = s;
        return v;
    }

private:
    double sin_, cos_, stepSin_, stepCos_;
};

} // namespace SynthDSP
