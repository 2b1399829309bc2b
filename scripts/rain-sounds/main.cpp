// Synthesizes the built-in rain recordings: seamless stereo loops of filtered noise with drops, one per
// rain mode, written as 16-bit WAV files.
//   nimbrel_rain_sounds --out <folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr double kPi = std::numbers::pi;

// A small deterministic generator (xorshift64*), so every build writes the same files.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1DULL;
    }
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; } // [0, 1)
    double signedUnit() { return unit() * 2 - 1; }
};

// What one mode sounds like.
struct RainStyle {
    const char* name;
    double seconds;        // loop length
    double hissLevel;      // level of the filtered-noise bed
    double hissLowHz;      // the bed's band: high-pass corner
    double hissHighHz;     // and low-pass corner
    double rumbleLevel;    // level of the low, distant part of the bed
    double dropsPerSecond; // mean rate of the drops
    double dropLevel;      // peak level of the drops
    double dropLowHz;      // drops ring between these frequencies
    double dropHighHz;
    double swell; // depth of the slow level swell, 0..1
    std::uint64_t seed;
};

// One-pole filter coefficient for a corner frequency.
double onePole(double hz) {
    return 1 - std::exp(-2 * kPi * hz / kRate);
}

struct Stereo {
    std::vector<double> l, r;
    explicit Stereo(std::size_t n) : l(n, 0.0), r(n, 0.0) {}
};

// Band-limited noise bed, rendered past the loop's end and folded back over its start so the loop has
// no seam: the first `fade` frames cross from the continuation of the end into the start.
void addBed(Stereo& out, const RainStyle& style, Random& random) {
    const std::size_t n = out.l.size();
    const std::size_t fade = kRate / 2;
    const std::size_t total = n + fade;
    const double hp = onePole(style.hissLowHz);
    const double lp = onePole(style.hissHighHz);
    const double rumbleLp = onePole(180);
    std::vector<double> bedL(total), bedR(total);
    double lpL1 = 0, lpL2 = 0, hpL = 0, rumL = 0;
    double lpR1 = 0, lpR2 = 0, hpR = 0, rumR = 0;
    // Warm the filters up before the first kept frame.
    for (std::size_t i = 0; i < total + kRate; ++i) {
        const double common = random.signedUnit();
        const double wl = 0.6 * random.signedUnit() + 0.4 * common;
        const double wr = 0.6 * random.signedUnit() + 0.4 * common;
        lpL1 += (wl - lpL1) * lp;
        lpL2 += (lpL1 - lpL2) * lp;
        hpL += (lpL2 - hpL) * hp;
        rumL += (wl - rumL) * rumbleLp;
        lpR1 += (wr - lpR1) * lp;
        lpR2 += (lpR1 - lpR2) * lp;
        hpR += (lpR2 - hpR) * hp;
        rumR += (wr - rumR) * rumbleLp;
        if (i >= static_cast<std::size_t>(kRate)) {
            const std::size_t j = i - kRate;
            bedL[j] = style.hissLevel * (lpL2 - hpL) + style.rumbleLevel * rumL;
            bedR[j] = style.hissLevel * (lpR2 - hpR) + style.rumbleLevel * rumR;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        double l = bedL[i];
        double r = bedR[i];
        if (i < fade) {
            const double t = (static_cast<double>(i) + 0.5) / fade;
            const double in = std::sin(t * kPi / 2);
            const double outGain = std::cos(t * kPi / 2);
            l = l * in + bedL[n + i] * outGain;
            r = r * in + bedR[n + i] * outGain;
        }
        // A slow swell with a whole number of cycles per loop.
        const double phase = 2 * kPi * static_cast<double>(i) / n;
        const double swell = 1 - style.swell * (0.5 + 0.5 * std::sin(3 * phase + 0.7)) * 0.6 -
                             style.swell * (0.5 + 0.5 * std::sin(7 * phase)) * 0.25;
        out.l[i] += l * swell;
        out.r[i] += r * swell;
    }
}

// Drops: short decaying rings with a soft noise tick, placed at random and wrapped around the loop's end.
void addDrops(Stereo& out, const RainStyle& style, Random& random) {
    const std::size_t n = out.l.size();
    const auto count = static_cast<std::size_t>(style.dropsPerSecond * style.seconds);
    for (std::size_t d = 0; d < count; ++d) {
        const auto start = static_cast<std::size_t>(random.unit() * n);
        const double hz = style.dropLowHz * std::pow(style.dropHighHz / style.dropLowHz, random.unit());
        const double decay = 0.004 + 0.018 * random.unit();
        // Mostly soft drops with a few closer ones.
        const double level = style.dropLevel * std::pow(random.unit(), 2.2) * (0.35 + 0.65 * random.unit());
        const double pan = random.signedUnit() * 0.85;
        const double gl = std::cos((pan + 1) * kPi / 4);
        const double gr = std::sin((pan + 1) * kPi / 4);
        const auto length = static_cast<std::size_t>(decay * 7 * kRate);
        const double sweep = 1 + 0.15 * random.unit(); // the ring falls a little in pitch
        double phase = 0;
        double tick = 0;
        for (std::size_t k = 0; k < length; ++k) {
            const double t = static_cast<double>(k) / kRate;
            const double env = (1 - std::exp(-t / 0.0004)) * std::exp(-t / decay);
            phase += 2 * kPi * hz * (1 + (sweep - 1) * std::exp(-t / 0.006)) / kRate;
            tick += (random.signedUnit() - tick) * 0.35;
            const double s = level * env * (0.75 * std::sin(phase) + 0.25 * tick);
            const std::size_t j = (start + k) % n;
            out.l[j] += s * gl;
            out.r[j] += s * gr;
        }
    }
}

bool writeWav(const std::filesystem::path& file, const Stereo& s) {
    const auto frames = static_cast<std::uint32_t>(s.l.size());
    const std::uint32_t dataBytes = frames * 4;
    std::string bytes = "RIFF";
    auto u32 = [&bytes](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
        }
    };
    auto u16 = [&bytes](std::uint16_t v) {
        bytes.push_back(static_cast<char>(v & 0xff));
        bytes.push_back(static_cast<char>(v >> 8));
    };
    u32(36 + dataBytes);
    bytes += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(2);
    u32(kRate);
    u32(kRate * 4);
    u16(4);
    u16(16);
    bytes += "data";
    u32(dataBytes);
    for (std::size_t i = 0; i < s.l.size(); ++i) {
        for (double v : {s.l[i], s.r[i]}) {
            const auto q = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
            u16(static_cast<std::uint16_t>(q));
        }
    }
    const std::filesystem::path temp = file.string() + ".tmp";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!f) {
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    return !ec;
}

} // namespace

int main(int argc, char** argv) {
    std::filesystem::path out;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--out") {
            out = argv[i + 1];
        }
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: nimbrel_rain_sounds --out <folder>\n");
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    const RainStyle styles[] = {
        // A soft, steady shower.
        {"rain_mode_0", 14, 0.32, 350, 5200, 0.1, 38, 0.3, 1800, 5200, 0.35, 0x51A7C0FFEE01ULL},
        // Heavy rain: a fuller bed, more drops, a low distant rumble.
        {"rain_mode_1", 14, 0.42, 180, 3800, 0.22, 90, 0.26, 1200, 4200, 0.45, 0x51A7C0FFEE02ULL},
        // Light drizzle on leaves: a thin bed and sparse, bright drops.
        {"rain_mode_2", 14, 0.22, 500, 5000, 0.04, 22, 0.36, 1900, 5000, 0.25, 0x51A7C0FFEE03ULL},
    };
    for (const RainStyle& style : styles) {
        Random random{style.seed};
        Stereo s(static_cast<std::size_t>(style.seconds * kRate));
        addBed(s, style, random);
        addDrops(s, style, random);
        if (!writeWav(out / (std::string(style.name) + ".wav"), s)) {
            std::fprintf(stderr, "nimbrel_rain_sounds: cannot write %s\n", style.name);
            return 1;
        }
    }
    return 0;
}
