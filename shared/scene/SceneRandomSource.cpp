/*
 * Supplies random 32-bit words, from the kernel or from a seeded sequence, and shapes them into
 * floats and indices. SceneRandom takes one word per draw, so with a seeded source the order of
 * the calls decides the results.
 */
#include "shared/scene/SceneRandomSource.h"

#include <cerrno>
#include <chrono>
#include <sys/random.h>

std::uint32_t SystemSceneRandomSource::next32() {
    // used_ starts at the buffer's size, so the first call fills it.
    if (used_ >= buffer_.size()) {
        auto* bytes = reinterpret_cast<unsigned char*>(buffer_.data());
        std::size_t want = sizeof(buffer_);
        std::size_t got = 0;
        while (got < want) {
            // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the
            // loop resumes at got.
            ssize_t n = getrandom(bytes + got, want - got, 0);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EINTR) {
                break;
            }
        }
        if (got < want) {
            // No kernel generator: fall back to a clock-seeded sequence rather than fail.
            SeededSceneRandomSource fallback(
                static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
            for (auto& word : buffer_) {
                word = fallback.next32();
            }
        }
        used_ = 0;
    }
    return buffer_[used_++];
}

std::uint32_t SeededSceneRandomSource::next32() {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<std::uint32_t>(z >> 32);
}

float SceneRandom::uniform(float a, float b) {
    constexpr std::uint32_t top = 0xFFFFFFu;
    std::uint32_t bits = source_->next32() >> 8;
    // Returning b itself avoids the rounding of a + (b - a).
    if (bits == top) {
        return b;
    }
    float f = static_cast<float>(bits) / static_cast<float>(top);
    return a + (b - a) * f;
}

int SceneRandom::index(int n) {
    // No word is consumed here, so a seeded sequence does not advance.
    if (n < 1) {
        return 0;
    }
    // Multiply-shift: uniform within 2^-32 for the small ranges the scene draws from.
    auto x = static_cast<std::uint64_t>(source_->next32());
    // With n = 6, x = 0x80000000 gives 3 and the largest x gives 5, so the result stays below n.
    return static_cast<int>((x * static_cast<std::uint64_t>(n)) >> 32);
}
