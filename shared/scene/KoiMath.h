#pragma once

#include <cmath>

// Small helpers of the koi rules.
namespace koimath {

inline constexpr float pi = 3.14159265f;
inline constexpr float twoPi = 6.283185307f;
inline constexpr float phaseWrap = 628.3185f;

// Into [-pi, pi]: fmod by 2 pi, then one turn either way.
inline float wrapAngle(float a) {
    a = std::fmod(a, twoPi);
    if (a > pi) {
        a -= twoPi;
    } else if (a < -pi) {
        a += twoPi;
    }
    return a;
}

// Into [0, 628.3185); not finite gives 0.
inline float wrapPhase(float p) {
    if (!std::isfinite(p)) {
        return 0;
    }
    p = std::fmod(p, phaseWrap);
    if (p < 0) {
        p += phaseWrap;
    }
    return p >= phaseWrap ? 0 : p;
}

} // namespace koimath
