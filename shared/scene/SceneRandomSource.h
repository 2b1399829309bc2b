#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Where the scene's random bits come from. The product uses the system generator; tests
// hand in a seeded one so that a scene runs the same way every time.
class SceneRandomSource {
public:
    virtual ~SceneRandomSource() = default;
    virtual std::uint32_t next32() = 0;
};

// Unseeded bits from the kernel's generator (getrandom), fetched in blocks.
class SystemSceneRandomSource final : public SceneRandomSource {
public:
    std::uint32_t next32() override;

private:
    std::array<std::uint32_t, 64> buffer_{};
    std::size_t used_ = buffer_.size();
};

// A fixed sequence for a given seed (SplitMix64).
class SeededSceneRandomSource final : public SceneRandomSource {
public:
    explicit SeededSceneRandomSource(std::uint64_t seed) : state_(seed) {}
    std::uint32_t next32() override;

private:
    std::uint64_t state_;
};

// The scene's draws: closed ranges from 24 random bits (the top draw gives exactly b),
// chances, fair coins and uniform indices.
class SceneRandom {
public:
    explicit SceneRandom(SceneRandomSource& source) : source_(&source) {}

    float uniform(float a, float b);
    bool chance(float p) { return uniform(0, 1) < p; }
    bool coin() { return (source_->next32() >> 31) != 0; }
    int index(int n); // 0 ..< n; 0 when n < 1

private:
    SceneRandomSource* source_;
};
