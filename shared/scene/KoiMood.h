#pragma once

#include <cstdint>

// What a koi is doing when it is not after food.
enum class KoiMood : std::uint8_t {
    calmGlide,
    dashBurst,
    startled,
    sparChase,
    sparEvade,
    tandemSchool,
};
