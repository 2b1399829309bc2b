// Shared helpers of the built-in theme artwork generator: seeded random draws, value noise,
// a float colour canvas with parallel per-pixel passes, and image output.
#pragma once

#include <QImage>
#include <QString>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace art {

struct Rgb {
    float r = 0, g = 0, b = 0;
};

inline Rgb operator+(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Rgb operator-(Rgb a, Rgb b) {
    return {a.r - b.r, a.g - b.g, a.b - b.b};
}
inline Rgb operator*(Rgb a, float s) {
    return {a.r * s, a.g * s, a.b * s};
}
inline Rgb operator*(Rgb a, Rgb b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}
inline Rgb mix(Rgb a, Rgb b, float t) {
    return a + (b - a) * t;
}
inline Rgb hex(uint32_t v) {
    return {((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f, (v & 0xFF) / 255.0f};
}
// Screen blend: brightens without ever passing white.
inline Rgb screen(Rgb a, Rgb b, float t) {
    Rgb s{1 - (1 - a.r) * (1 - b.r), 1 - (1 - a.g) * (1 - b.g), 1 - (1 - a.b) * (1 - b.b)};
    return mix(a, s, t);
}

inline float clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}
inline float smoothstep(float e0, float e1, float x) {
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
inline float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

// splitmix64: a small, well-mixed generator; every stream is derived from the one seed.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double unit() { return (next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double a, double b) { return a + (b - a) * unit(); }
    int below(int n) { return int(unit() * n); }
    Rng fork(uint64_t salt) { return Rng(next() ^ (salt * 0xD1B54A32D192ED03ull)); }

private:
    uint64_t state_;
};

// Lattice value noise with a seed of its own; fbm sums octaves with a rotation between them.
class Noise {
public:
    explicit Noise(uint64_t seed) : seed_(uint32_t(seed ^ (seed >> 32))) {}
    float hash(int x, int y) const {
        uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed_ * 0xCB1AB31Fu;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        h *= 0x297A2D39u;
        h ^= h >> 15;
        return (h & 0xFFFFFF) / float(0xFFFFFF);
    }
    float value(float x, float y) const {
        float fx = std::floor(x), fy = std::floor(y);
        int ix = int(fx), iy = int(fy);
        float tx = x - fx, ty = y - fy;
        tx = tx * tx * (3 - 2 * tx);
        ty = ty * ty * (3 - 2 * ty);
        float a = hash(ix, iy), b = hash(ix + 1, iy), c = hash(ix, iy + 1), d = hash(ix + 1, iy + 1);
        return lerp(lerp(a, b, tx), lerp(c, d, tx), ty);
    }
    float fbm(float x, float y, int octaves, float gain = 0.5f) const {
        float sum = 0, amp = 0.5f, norm = 0;
        for (int i = 0; i < octaves; ++i) {
            sum += amp * value(x, y);
            norm += amp;
            float nx = 0.8f * x + 0.6f * y, ny = -0.6f * x + 0.8f * y;
            x = nx * 2.03f + 17.1f;
            y = ny * 2.03f + 5.3f;
            amp *= gain;
        }
        return sum / norm;
    }
    float fbm1(float x, int octaves) const { return fbm(x, 0.37f, octaves); }

private:
    uint32_t seed_;
};

// A float RGB picture; y grows downward like QImage.
class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h), px_(size_t(w) * h) {}
    int width() const { return w_; }
    int height() const { return h_; }
    Rgb& at(int x, int y) { return px_[size_t(y) * w_ + x]; }
    const Rgb& at(int x, int y) const { return px_[size_t(y) * w_ + x]; }
    Rgb sample(float x, float y) const; // bilinear, clamped at the edges
    // Runs fn(x, y, pixel) for every pixel, rows spread over worker threads.
    void forEach(const std::function<void(int, int, Rgb&)>& fn);
    QImage toImage() const;
    void fromImage(const QImage& image);

private:
    int w_, h_;
    std::vector<Rgb> px_;
};

// Runs fn(row) for rows [0, rows) on worker threads; each row is independent, so the result
// does not depend on the thread count.
void parallelRows(int rows, const std::function<void(int)>& fn);

// Writers: both keep no time stamp or other varying data, so a run is reproducible.
bool writeJpeg(const QImage& image, const QString& path, int quality);
bool writePng(const QImage& image, const QString& path);
// Scales down with area averaging (exact for whole factors).
QImage downscale(const QImage& image, int w, int h);
// Nearest-neighbour enlargement by a whole factor (keeps the pixel grid).
QImage enlarge(const QImage& image, int factor);

} // namespace art
