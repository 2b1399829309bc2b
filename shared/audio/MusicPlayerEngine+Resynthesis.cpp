// Music-box resynthesis: a user's audio file analysed once into melody, second-voice and bass steps in
// an estimated major key, cached, and replayed on the synthesizer in time with the file. The analysis
// runs on a worker; everything else on the main thread.
#include "shared/audio/MusicPlayerEngine.h"

#include "platform/Files.h"
#include "shared/audio/AudioFileDecoder.h"
#include "shared/audio/LakeAudioSynth.h"
#include "shared/audio/MusicRenderNode.h"
#include "shared/localization/AppLocaleStrings.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace {

// At 16 kHz one window covers 128 ms and one hop 32 ms. The literal 0.032 that turns a frame index
// into seconds in analyzeWaveform is kHop / kAnalysisRate, so it has to follow if either constant
// changes.
constexpr int kFftSize = 2048;
constexpr int kHop = 512;
constexpr double kAnalysisRate = 16000;
constexpr double kBinHz = kAnalysisRate / kFftSize; // 7.8125
// Only bins 6 to 319 (about 47 to 2492 Hz) are stored. The harmonic lookups in analyzeWaveform
// depend on the upper limit: the highest bin they ask for is 3 * 106 = 318.
constexpr int kFirstBin = 6;
constexpr int kLastBin = 319;
constexpr int kBins = kLastBin - kFirstBin + 1;
constexpr std::size_t kCacheSize = 12;
constexpr std::array<int, 5> kPentatonic = {0, 2, 4, 7, 9};
constexpr std::array<int, 7> kMajor = {0, 2, 4, 5, 7, 9, 11};
// Weight of each semitone above a candidate tonic. The degrees outside the major scale are
// negative, so energy on them counts against that key.
constexpr std::array<double, 12> kKeyProfile = {6.35,  -1.65, 2.95,  -1.65, 4.25,  2.4,
                                                -1.85, 4.9,   -1.65, 4.05,  -1.65, 2.45};
constexpr std::array<const char*, 12> kKoreanKeyNames = {"C",  "Db", "D",  "Eb", "E",  "F",
                                                         "F#", "G",  "Ab", "A",  "Bb", "B"};

// The C++ remainder keeps the sign of its left side, hence the added 12: note 2 with tonic 5 gives
// -3, then 9.
int degreeOf(int note, int tonic) {
    return ((note - tonic) % 12 + 12) % 12;
}

template <std::size_t N> bool contains(const std::array<int, N>& set, int degree) {
    return std::find(set.begin(), set.end(), degree) != set.end();
}

double frac(double x) {
    return x - std::floor(x);
}

// The FFTW planner is not thread-safe: plans are made one at a time.
std::mutex& plannerLock() {
    static std::mutex lock;
    return lock;
}

// Keeps the duration but has no steps, and finishResynthesis takes a result without steps as the
// signal to play the original file.
AudioWaveformAnalysisResult emptyResult(double duration) {
    AudioWaveformAnalysisResult r;
    r.durationSeconds = duration;
    return r;
}

// Gives a fractional MIDI note number: 440 Hz is 69, 880 Hz is 81. The input must be above zero
// for the logarithm to be finite.
double pitchOfHz(double hz) {
    return 12 * std::log2(hz / 440) + 69;
}

} // namespace

// ---- note choice ----

int MusicPlayerEngine::snapMelodyNote(double x, int previous, bool first, int tonic) {
    // Picks the cheapest major-scale note within about three semitones of the measured pitch, kept
    // between 53 and 88. With tonic 0 and x = 64.6 the candidates run from 61 to 68; 65 is dropped
    // for being 0.4 away, and 64 wins with a cost of 0.6.
    x = std::clamp(x, 55.0, 86.0);
    const int lo = std::max(static_cast<int>(std::floor(x)) - 3, 53);
    const int hi = std::min(static_cast<int>(std::ceil(x)) + 3, 88);
    int best = -1;
    double bestCost = 0;
    for (int note = lo; note <= hi; ++note) {
        const int degree = degreeOf(note, tonic);
        if (!contains(kMajor, degree)) {
            continue;
        }
        const double distance = std::abs(note - x);
        double cost = distance;
        if (!contains(kPentatonic, degree)) {
            // The fourth and the seventh of the scale are taken only when the pitch is nearly on
            // them, and still pay 0.22. With tonic 0 and x = 64.8, note 65 costs 0.42 and beats 64
            // at 0.8.
            if (distance > 0.34) {
                continue;
            }
            cost += 0.22;
        }
        // Leaps beyond nine semitones cost 0.08 for each further one, so 60 to 72 adds 0.24. The
        // first note skips this because previous holds no real note yet.
        if (!first && std::abs(note - previous) > 9) {
            cost += 0.08 * (std::abs(note - previous) - 9);
        }
        if (best < 0 || cost < bestCost) {
            best = note;
            bestCost = cost;
        }
    }
    return std::clamp(best < 0 ? 64 : best, 53, 88);
}

std::optional<int> MusicPlayerEngine::pickHarmonyNote(int melody, double x, int tonic) {
    // The second voice lies four to nine semitones under the melody and not below 48. Below 52
    // there is no room for it, and the clamp further down would get a lower bound above its upper
    // one.
    if (melody < 52) {
        return std::nullopt;
    }
    const int lo = melody < 57 ? 48 : melody - 9;
    // A second pitch measured above the allowed range is pulled down to its top. For melody 72,
    // tonic 0 and x = 80, x becomes 68 and note 67 is chosen.
    x = std::clamp(x, 48.0, static_cast<double>(melody - 4));
    std::optional<int> best;
    for (int note = lo; note <= melody - 4; ++note) {
        if (contains(kPentatonic, degreeOf(note, tonic)) &&
            (!best || std::abs(note - x) < std::abs(*best - x))) {
            best = note;
        }
    }
    // Better no second voice than one far from what was measured.
    if (!best || std::abs(*best - x) > 2.2) {
        return std::nullopt;
    }
    return best;
}

int MusicPlayerEngine::snapBassNote(double x, int tonic) {
    // Whole octaves are added or taken off until x lies in 38 to 54. That range is wider than an
    // octave, so a step down from above 54 can't land below 38. A pitch of 33 becomes 45.
    while (x > 54) {
        x -= 12;
    }
    while (x < 38) {
        x += 12;
    }
    int best = -1;
    double bestCost = 0;
    for (int note = 38; note <= 54; ++note) {
        const int degree = degreeOf(note, tonic);
        if (degree == 11 || !contains(kMajor, degree)) {
            continue; // bass degrees: 0, 2, 4, 5, 7, 9
        }
        // Tonic, fourth, fifth and sixth win near ties. With tonic 0 and x = 40.45, note 40 costs
        // 0.45 while 41 costs 0.55 - 0.15 = 0.40 and is taken.
        const double bonus = degree == 0 || degree == 5 || degree == 7 || degree == 9 ? -0.15 : 0.0;
        const double cost = std::abs(note - x) + bonus;
        if (best < 0 || cost < bestCost) {
            best = note;
            bestCost = cost;
        }
    }
    return std::clamp(best < 0 ? tonic + 40 : best, 38, 54);
}

// ---- the analysis ----

AudioWaveformAnalysisResult MusicPlayerEngine::analyzeWaveform(const std::filesystem::path& url) {
    // Runs in stages: decode to mono, take spectra, vote for a key, then pick onsets and choose
    // notes for each. If no onset qualifies, a sparse pass samples the file at fixed intervals. It
    // works on locals and touches no engine field, which lets startResynthesis run it on a worker.
    auto decoder = AudioFileDecoder::open(url);
    if (!decoder) {
        return emptyResult(0);
    }
    const double rate = decoder->info().sampleRate;
    const int channels = decoder->info().channels;
    std::int64_t length = decoder->info().announcedFrames;
    // Without an announced length the whole file is decoded once just to count its frames. That
    // uses up the decoder, so it is opened again for the real pass.
    if (length <= 0 && rate > 0) {
        std::vector<float> l;
        std::vector<float> r;
        for (std::int64_t got = 1; got > 0;) {
            l.clear();
            r.clear();
            got = decoder->read(32768, l, r);
            length += got;
        }
        decoder = AudioFileDecoder::open(url);
    }
    if (!decoder || rate < 8000 || channels == 0 || length <= 512) {
        return emptyResult(0);
    }
    const double duration = static_cast<double>(length) / rate;

    // Mono at 16 kHz by linear interpolation; the last sample of a block is held at its end.
    std::vector<float> mono;
    // At most the first 900 seconds are analysed, while the reported duration still covers the
    // whole file.
    mono.reserve(static_cast<std::size_t>(std::min<double>(static_cast<double>(length), 900 * rate) / rate *
                                          kAnalysisRate) +
                 16);
    // Input frames per output sample, for example 44100 / 16000 = 2.75625.
    const double step = rate / kAnalysisRate;
    double position = 0;
    std::int64_t remaining = std::min<std::int64_t>(length, static_cast<std::int64_t>(900 * rate));
    std::vector<float> left;
    std::vector<float> right;
    std::vector<float> block;
    while (remaining > 0) {
        left.clear();
        right.clear();
        const std::int64_t got = decoder->read(std::min<std::int64_t>(remaining, 32768), left, right);
        if (got <= 0) {
            break;
        }
        remaining -= got;
        block.resize(static_cast<std::size_t>(got));
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] = channels >= 2 ? (left[i] + right[i]) / 2 : left[i];
        }
        while (position < static_cast<double>(got)) {
            const auto i = static_cast<std::size_t>(position);
            const float a = block[i];
            const float b = i + 1 < block.size() ? block[i + 1] : block[i];
            mono.push_back(a + (b - a) * static_cast<float>(position - static_cast<double>(i)));
            position += step;
        }
        // The read position is relative to the current block. Carrying the excess into the next
        // block keeps the resampling in step over the whole file; resetting it to zero would make
        // the step times drift.
        position -= static_cast<double>(got);
    }
    const auto count = static_cast<int>(mono.size());
    // 2560 samples are one window plus one hop, so from here on there are at least two frames.
    if (count < 2560) {
        return emptyResult(duration);
    }

    float* in = fftwf_alloc_real(kFftSize);
    fftwf_complex* out = fftwf_alloc_complex(kFftSize / 2 + 1);
    fftwf_plan plan = nullptr;
    {
        std::lock_guard guard(plannerLock());
        if (in != nullptr && out != nullptr) {
            plan = fftwf_plan_dft_r2c_1d(kFftSize, in, out, FFTW_ESTIMATE);
        }
    }
    if (plan == nullptr) {
        fftwf_free(in);
        fftwf_free(out);
        return emptyResult(duration);
    }
    // Hann window: it fades the block to zero at its edges, so a tone leaks less into distant
    // bins.
    std::array<float, kFftSize> window{};
    for (int n = 0; n < kFftSize; ++n) {
        window[static_cast<std::size_t>(n)] =
            0.5f * (1 - static_cast<float>(std::cos(2 * std::numbers::pi * n / kFftSize)));
    }
    // Only full windows count: 16000 samples give 13952 / 512 + 1 = 28 frames.
    const int frames = (count - kFftSize) / kHop + 1;
    // One flat array, frame after frame, 314 bins each. For the 900-second limit that is about
    // 28,000 frames and 35 MB.
    std::vector<float> mags(static_cast<std::size_t>(frames) * kBins);
    auto mag = [&](int frame, int bin) -> float& {
        return mags[static_cast<std::size_t>(frame) * kBins + static_cast<std::size_t>(bin - kFirstBin)];
    };
    std::vector<double> rms(static_cast<std::size_t>(frames));
    std::vector<double> flux(static_cast<std::size_t>(frames));
    std::vector<double> lowFlux(static_cast<std::size_t>(frames));
    std::vector<double> peakiness(static_cast<std::size_t>(frames));
    std::array<double, 12> chroma{};
    for (int i = 0; i < frames; ++i) {
        const float* x = mono.data() + static_cast<std::size_t>(i) * kHop;
        // Loudness is taken from the samples before windowing, so the window doesn't lower it.
        double squares = 0;
        for (int n = 0; n < kFftSize; ++n) {
            squares += static_cast<double>(x[n]) * x[n];
            in[n] = x[n] * window[static_cast<std::size_t>(n)];
        }
        rms[static_cast<std::size_t>(i)] = std::sqrt(squares / kFftSize);
        fftwf_execute(plan);
        for (int b = kFirstBin; b <= kLastBin; ++b) {
            // Twice the plain transform: the scale the thresholds below were set in.
            const float re = 2 * out[b][0];
            const float im = 2 * out[b][1];
            mag(i, b) = std::sqrt(re * re + im * im);
        }
        double low = 0;
        double high = 0;
        double sum = 0;
        double top = 0;
        for (int b = 7; b <= kLastBin; ++b) {
            const double previous = i > 0 ? mag(i - 1, b) : 0.0;
            // Magnitudes are compared on a logarithmic scale and only rises are added up, so a
            // fading note adds nothing. Frame 0 is compared with silence.
            const double d = std::log1p(18.0 * mag(i, b)) - std::log1p(18.0 * previous);
            // Bins 7 to 24 (about 55 to 188 Hz) feed the low flux, bins 25 to 260 (up to about
            // 2031 Hz) the main one.
            if (b <= 24) {
                low += std::max(d, 0.0);
            } else if (b <= 260) {
                high += std::max(d, 0.0);
            }
            if (b >= 25 && b <= 260) {
                sum += mag(i, b);
                top = std::max(top, static_cast<double>(mag(i, b)));
            }
        }
        lowFlux[static_cast<std::size_t>(i)] = low;
        flux[static_cast<std::size_t>(i)] = high;
        // Strongest bin against the average: about 1 for a flat, noisy spectrum and much higher
        // for a clear tone. The small added term avoids dividing by zero in silence.
        peakiness[static_cast<std::size_t>(i)] = top / (sum / 243 + 1e-6);
        // Only clearly pitched, audible frames vote for the key; noise would spread its energy
        // over all pitch classes.
        if (peakiness[static_cast<std::size_t>(i)] >= 3.4 && rms[static_cast<std::size_t>(i)] > 0.004) {
            for (int b = 14; b <= 225; ++b) {
                const double m = mag(i, b);
                if (m > 1e-4) {
                    // Each bin adds its power to the nearest pitch class: bin 56 is 437.5 Hz,
                    // which is note 68.9, rounds to 69 and counts for class 9.
                    const auto pc = static_cast<long>(std::round(pitchOfHz(b * kBinHz)));
                    chroma[static_cast<std::size_t>(((pc % 12) + 12) % 12)] += m * m;
                }
            }
        }
    }
    {
        // Destroying a plan needs the same lock as making one. Only fftwf_execute may run in
        // several threads at once, so the frame loop above goes without it.
        std::lock_guard guard(plannerLock());
        fftwf_destroy_plan(plan);
    }
    fftwf_free(in);
    fftwf_free(out);

    AudioWaveformAnalysisResult result;
    result.durationSeconds = duration;
    double bestScore = 0;
    for (int t = 0; t < 12; ++t) {
        double score = 0;
        for (int j = 0; j < 12; ++j) {
            score +=
                kKeyProfile[static_cast<std::size_t>(j)] * chroma[static_cast<std::size_t>((t + j) % 12)];
        }
        // The first tonic is always accepted because scores can be negative. Ties keep the lower
        // index, so a file without any chroma ends up in C.
        if (t == 0 || score > bestScore) {
            bestScore = score;
            result.tonicIndex = t;
        }
    }
    const int tonic = result.tonicIndex;
    // The Korean suffix means "major", so tonic 7 gives "G장조". The status line builds its key name
    // from tonicIndex instead.
    result.keyNameKo = std::string(kKoreanKeyNames[static_cast<std::size_t>(tonic)]) + "장조";

    std::vector<double> sortedRms = rms;
    std::sort(sortedRms.begin(), sortedRms.end());
    // The 90th percentile stands for the file's usual loud level, so a few extreme peaks don't set
    // the scale.
    const double p90 =
        sortedRms[static_cast<std::size_t>(std::min(frames - 1, static_cast<int>(0.9 * frames)))];
    const double refLevel = p90 >= 0.015 ? p90 : 0.015;
    // The loudness gate follows the file but never drops under 0.0025: a p90 of 0.1 gives 0.0055,
    // one of 0.02 gives 0.0025.
    const double gate = p90 >= 0.015 ? std::max(0.055 * p90, 0.0025) : 0.0025;
    std::vector<double> novelty(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        novelty[static_cast<std::size_t>(i)] =
            flux[static_cast<std::size_t>(i)] + 0.5 * lowFlux[static_cast<std::size_t>(i)];
    }
    std::vector<double> sortedNovelty = novelty;
    std::sort(sortedNovelty.begin(), sortedNovelty.end());
    // An onset has to reach 85 % of the median novelty and at least 0.35, so ripples in a very
    // even file don't count as notes.
    const double floorLevel = std::max(0.85 * sortedNovelty[static_cast<std::size_t>(frames / 2)], 0.35);
    auto at = [](const std::vector<double>& v, int i) { return v[static_cast<std::size_t>(i)]; };

    int previousMelody = 0;
    bool first = true;
    // Starts far enough back that the first step may already carry a bass note.
    double lastBass = -2;
    if (count >= 3072) {
        int lastOnset = -7;
        for (int i = 1; i <= frames - 2; ++i) {
            const double n = at(novelty, i);
            // Onsets are at least seven frames (224 ms) apart and must be local peaks. The strict
            // test on the left and the loose one on the right take a plateau at its first frame.
            if (i - lastOnset < 7 || !(n > at(novelty, i - 1)) || !(n >= at(novelty, i + 1))) {
                continue;
            }
            double mean = 0;
            double meanSquare = 0;
            // The threshold is local: mean plus 0.52 standard deviations over up to 22 frames
            // (about 0.7 s) on each side, cut off at the ends of the file.
            const int from = std::max(i - 22, 0);
            const int to = std::min(i + 22, frames - 1);
            for (int k = from; k <= to; ++k) {
                mean += at(novelty, k);
                meanSquare += at(novelty, k) * at(novelty, k);
            }
            mean /= (to - from + 1);
            meanSquare /= (to - from + 1);
            const double threshold = mean + 0.52 * std::sqrt(std::max(meanSquare - mean * mean, 0.0));
            if (n < std::max(floorLevel, threshold)) {
                continue;
            }
            // The loop ends at frames - 2, so i + 1 exists, but i + 2 may not; then i2 falls back
            // to the last frame.
            const int i2 = std::min(i + 2, frames - 1);
            const double level = std::max({at(rms, i), at(rms, i + 1), at(rms, i2)});
            // Tonality is judged in the frames after the onset, so a hit that leaves only noise
            // behind is passed over.
            if (level < gate || std::max(at(peakiness, i + 1), at(peakiness, i2)) < 2.65) {
                continue;
            }
            // Spectrum of the sounding note, blended from the two frames after the onset. The bin
            // must lie in the stored range of 6 to 319.
            auto S = [&](int b) -> double { return 0.58 * mag(i + 1, b) + 0.42 * mag(i2, b); };
            int bestBin = 42;
            double bestValue = 0;
            int secondBin = 0;
            double secondValue = 0;
            // Searches about 188 to 1172 Hz for a fundamental. The score multiplies the bin by its
            // second and third harmonics, so a bare overtone scores lower than the true root; the
            // added shares of s1 keep a pure tone above zero.
            for (int f0 = 24; f0 <= 150; ++f0) {
                const double s1 = S(f0);
                if (!(s1 > 1e-5)) {
                    continue;
                }
                const double s2 = S(2 * f0);
                // From bin 107 the third harmonic would be bin 321 or higher, outside the stored
                // range, so a fixed share of s1 stands in for it.
                const double s3 = f0 <= 106 ? S(3 * f0) : 0.2 * s1;
                // Favours the middle register around bin 62 (484 Hz) and takes off at most 32 %,
                // as at bin 150.
                const double weight = 1 - std::min(std::abs(f0 - 62) / 260.0, 0.32);
                const double salience =
                    s1 * std::pow(s2 + 0.18 * s1, 0.68) * std::pow(s3 + 0.12 * s1, 0.42) * weight;
                if (salience > bestValue) {
                    // The runner-up must lie six bins (about 47 Hz) or more from the best one.
                    // Otherwise the shoulder of the same peak would be taken for a second voice.
                    if (std::abs(f0 - bestBin) >= 6) {
                        secondBin = bestBin;
                        secondValue = bestValue;
                    }
                    bestBin = f0;
                    bestValue = salience;
                } else if (salience > secondValue && std::abs(f0 - bestBin) >= 6) {
                    secondBin = f0;
                    secondValue = salience;
                }
            }
            if (!(bestValue > 0)) {
                continue;
            }
            // A parabola through three log magnitudes places the peak between bins: 1.0, 2.0, 1.5
            // gives an offset of about +0.17. At the bottom of the search one bin spans about 0.7
            // semitone, too coarse to choose a note by.
            const double a = std::log(std::max(S(bestBin - 1), 1e-7));
            const double b = std::log(std::max(S(bestBin), 1e-7));
            const double c = std::log(std::max(S(bestBin + 1), 1e-7));
            const double denominator = a - 2 * b + c;
            const double delta =
                std::abs(denominator) <= 1e-6 ? 0.0 : std::clamp(0.5 * (a - c) / denominator, -0.5, 0.5);
            const double pitch = pitchOfHz(std::max((bestBin + delta) * kBinHz, 55.0));
            const int melody = snapMelodyNote(pitch, previousMelody, first, tonic);
            // Velocity runs from 54 to 108 with loudness: half the reference level gives 54 + 54 *
            // 0.624, rounded to 88.
            const int velocity = std::min(
                static_cast<int>(std::round(54 + 54 * std::pow(std::min(level / refLevel, 1.0), 0.68))), 110);
            // The last value of each note is 0 for melody and second voice and 1 for bass.
            ParsedMidiChordStep stepOut{
                i * 0.032, {{static_cast<std::uint8_t>(melody), static_cast<std::uint8_t>(velocity), 0}}};
            if (secondBin > 19 && secondValue >= 0.46 * bestValue) {
                if (const auto second = pickHarmonyNote(melody, pitchOfHz(secondBin * kBinHz), tonic)) {
                    stepOut.notes.push_back(
                        {static_cast<std::uint8_t>(*second),
                         static_cast<std::uint8_t>(std::max(static_cast<int>(0.7 * velocity), 42)), 0});
                }
            }
            const double time = i * 0.032;
            // At most one bass note every 0.88 s, whatever the melody does.
            if (time - lastBass >= 0.88) {
                int bassBin = -1;
                double bassBest = 0;
                double sum = 0;
                for (int bb = 8; bb <= 23; ++bb) {
                    // The octave above supports each candidate, which helps where the fundamental
                    // itself is weak.
                    const double score = S(bb) + 0.65 * S(2 * bb);
                    sum += S(bb);
                    if (score > bassBest) {
                        bassBest = score;
                        bassBin = bb;
                    }
                }
                if (bassBin >= 0 && sum > 18 * gate) {
                    const int bass = snapBassNote(pitchOfHz(std::max(bassBin * kBinHz, 45.0)), tonic);
                    stepOut.notes.push_back(
                        {static_cast<std::uint8_t>(bass),
                         static_cast<std::uint8_t>(std::clamp(static_cast<int>(0.82 * velocity), 48, 96)),
                         1});
                    // Moves only when a bass note was written, so after a weak spot the next onset
                    // may try again.
                    lastBass = time;
                }
            }
            result.steps.push_back(std::move(stepOut));
            // Reached by accepted onsets only. A rejected peak neither starts the 224 ms gap nor
            // becomes the previous melody note.
            lastOnset = i;
            previousMelody = melody;
            first = false;
        }
    }
    // For sustained material without clear attacks: every 28 frames (about 0.9 s) the strongest
    // bin from 24 to 140 becomes one melody note at a fixed velocity, with a lower loudness gate.
    if (result.steps.empty() && count > 5631) {
        const double sparseGate = 0.6 * gate;
        double lastStep = -1;
        for (int i = 2; i < frames - 1; i += 28) {
            if (at(rms, i) < sparseGate) {
                continue;
            }
            int bin = 24;
            for (int b = 25; b <= 140; ++b) {
                if (mag(i, b) > mag(i, bin)) {
                    bin = b;
                }
            }
            if (mag(i, bin) > 1e-4 && i * 0.032 - lastStep >= 0.75) {
                const int melody = snapMelodyNote(pitchOfHz(bin * kBinHz), previousMelody, first, tonic);
                result.steps.push_back({i * 0.032, {{static_cast<std::uint8_t>(melody), 72, 0}}});
                lastStep = i * 0.032;
                previousMelody = melody;
                first = false;
            }
        }
    }
    // Counts steps, not voices: a melody note with second voice and bass is one.
    result.noteCount = static_cast<std::int64_t>(result.steps.size());
    return result;
}

// ---- the switch and the cache ----

std::string MusicPlayerEngine::resynthCacheKey(const std::filesystem::path& url) {
    // Path, size and modification time together form the key, so a file edited in place misses the
    // cache and is analysed again. If the path can't be resolved on disk, its plain normalised
    // form is used.
    std::error_code ec;
    std::filesystem::path standard = std::filesystem::weakly_canonical(url, ec);
    if (ec) {
        standard = url.lexically_normal();
    }
    const platform::FileStamp stamp = platform::fileStamp(url).value_or(platform::FileStamp{});
    return standard.string() + "|" + std::to_string(stamp.size) + "|" + std::to_string(stamp.modifiedSeconds);
}

bool MusicPlayerEngine::inResynthFallback() const {
    // True only once an analysis has finished without steps. While it still runs there is no cache
    // entry and the answer is false.
    if (!audioResynthEnabled_ || !isUserAudio()) {
        return false;
    }
    const auto found = resynthCache_.find(activeResynthCacheKey_);
    return found != resynthCache_.end() && found->second.steps.empty();
}

std::string MusicPlayerEngine::statusTextFor(const AudioWaveformAnalysisResult& result) const {
    const auto strings = AppLocaleStrings::forLanguage(language()).mixer;
    if (result.steps.empty()) {
        return std::string(strings.resynthFallbackOriginal);
    }
    const auto& names = strings.majorKeyNames;
    std::string_view key = "C";
    if (!names.empty()) {
        // An index beyond the list falls back to its first name, and an empty list to "C".
        const auto index = static_cast<std::size_t>(((result.tonicIndex % 12) + 12) % 12);
        key = index < names.size() ? names[index] : names[0];
    }
    return strings.resynthArrangedSummary(key, result.noteCount);
}

void MusicPlayerEngine::refreshResynthStatusText() {
    // Rebuilds the text from the cached result in the current language. While the analysis is
    // still running there is no entry, and the text stays as it is.
    if (!audioResynthEnabled_ || activeResynthCacheKey_.empty()) {
        return;
    }
    const auto found = resynthCache_.find(activeResynthCacheKey_);
    if (found != resynthCache_.end()) {
        setResynthStatusText(statusTextFor(found->second));
    }
}

void MusicPlayerEngine::setAudioResynthEnabled(bool on) {
    if (on == audioResynthEnabled_) {
        return;
    }
    audioResynthEnabled_ = on;
    if (isUserAudio()) {
        std::lock_guard guard(energyLock);
        suppressAudioTapOnsetsForMidi = on;
    }
    if (!on) {
        invalidate(resynthPollTimer_);
        // A worker can't be called back; the new request number makes its answer count as outdated
        // when it reaches the main thread.
        ++resynthRequest_;
        setResynthStatusText("");
        applyVolumeAndRate();
        return;
    }
    applyVolumeAndRate();
    if (isUserAudio()) {
        if (const auto url = resolveTrackURL(*currentTrack_)) {
            startResynthesis(*url, playbackToken_, playbackPosition());
        }
        // Steps are present here only if they came from the cache. Otherwise finishResynthesis
        // starts the timer when the worker answers.
        if (isActivelyPlaying() && !activeResynthSteps_.empty()) {
            startResynthPollTimer(playbackToken_);
        }
    }
}

void MusicPlayerEngine::enterResynthFallback() {
    // The empty result must already be cached under the active key, because inResynthFallback
    // looks there.
    activeResynthSteps_.clear();
    setResynthStatusText(
        std::string(AppLocaleStrings::forLanguage(language()).mixer.resynthFallbackOriginal));
    {
        std::lock_guard guard(energyLock);
        suppressAudioTapOnsetsForMidi = false;
    }
    applyVolumeAndRate(); // the fallback state keeps the file audible
}

void MusicPlayerEngine::startResynthesis(const std::filesystem::path& url, PlaybackToken token,
                                         double position) {
    // Ends in one of three ways: switched off clears everything, a cached result is used at once,
    // and otherwise a worker is started. The cached path leaves starting the poll timer to the
    // caller.
    if (!audioResynthEnabled_) {
        activeResynthSteps_.clear();
        activeResynthCacheKey_.clear();
        setResynthStatusText("");
        return;
    }
    const std::string key = resynthCacheKey(url);
    if (const auto found = resynthCache_.find(key); found != resynthCache_.end()) {
        activeResynthCacheKey_ = key;
        activeResynthSteps_ = found->second.steps;
        realtimeResynthCursor_ = firstResynthStepAtOrAfter(position);
        // One second back, so the first step after the start passes the accent spacing in
        // advanceResynthSteps.
        lastResynthAccentPos_ = position - 1;
        if (activeResynthSteps_.empty()) {
            enterResynthFallback();
        } else {
            setResynthStatusText(statusTextFor(found->second));
        }
        return;
    }
    activeResynthSteps_.clear();
    activeResynthCacheKey_ = key;
    setResynthStatusText(std::string(AppLocaleStrings::forLanguage(language()).mixer.resynthAnalyzing));
    const std::uint64_t request = ++resynthRequest_;
    ++pendingLoads_;
    // Checked on the main thread before any member is touched, since the engine may be gone by the
    // time the answer arrives.
    std::weak_ptr<int> alive = lifeToken_;
    launchWorker([this, alive, url, key, token, request](Worker&) {
        auto result = std::make_shared<AudioWaveformAnalysisResult>(analyzeWaveform(url));
        mainQueue_.postAfter(0, [this, alive, key, token, request, result] {
            if (!alive.lock()) {
                return;
            }
            // Counted down before the checks for an outdated answer, so dropped results don't
            // leave a load pending.
            --pendingLoads_;
            if (request != resynthRequest_ || !audioResynthEnabled_ || activeResynthCacheKey_ != key) {
                return;
            }
            finishResynthesis(key, token, *result);
        });
    });
}

void MusicPlayerEngine::finishResynthesis(const std::string& key, PlaybackToken token,
                                          const AudioWaveformAnalysisResult& result) {
    // Map and order list change together. Eviction goes by age of storing, and a cache hit doesn't
    // make an entry younger.
    if (!resynthCache_.contains(key)) {
        if (resynthCacheOrder_.size() >= kCacheSize) {
            resynthCache_.erase(resynthCacheOrder_.front());
            resynthCacheOrder_.erase(resynthCacheOrder_.begin());
        }
        resynthCache_[key] = result;
        resynthCacheOrder_.push_back(key);
    }
    if (result.steps.empty()) {
        enterResynthFallback();
        return;
    }
    activeResynthSteps_ = result.steps;
    // Read again because playback has moved on during the analysis; steps already passed are not
    // played.
    const double position = playbackPosition();
    realtimeResynthCursor_ = firstResynthStepAtOrAfter(position);
    lastResynthAccentPos_ = position - 1;
    setResynthStatusText(statusTextFor(result));
    // The result is kept even if playback was restarted meanwhile, but a timer with an outdated
    // token would do nothing, so none is started.
    if (token == playbackToken_ && isActivelyPlaying() && lastMasterActive_) {
        startResynthPollTimer(token);
    }
}

std::size_t MusicPlayerEngine::firstResynthStepAtOrAfter(double t) const {
    // Relies on steps being in time order. If none is left the result equals the step count, which
    // the step player takes as finished.
    return static_cast<std::size_t>(
        std::find_if(activeResynthSteps_.begin(), activeResynthSteps_.end(),
                     [t](const ParsedMidiChordStep& s) { return s.timeSeconds >= t; }) -
        activeResynthSteps_.begin());
}

// ---- the step player ----

void MusicPlayerEngine::startResynthPollTimer(PlaybackToken token) {
    invalidate(resynthPollTimer_);
    armTimer(&MusicPlayerEngine::resynthPollTimer_, 0.024,
             [token](MusicPlayerEngine& self) { self.pollResynthPlayback(token); });
}

void MusicPlayerEngine::pollResynthPlayback(PlaybackToken token) {
    // A tick that belongs to an earlier playback, or falls into a pause, does nothing.
    if (token != playbackToken_ || !audioResynthEnabled_ || !isUserAudio() || !isActivelyPlaying()) {
        return;
    }
    advanceResynthSteps();
}

void MusicPlayerEngine::advanceResynthSteps() {
    if (activeResynthSteps_.empty()) {
        return;
    }
    const double e = playbackPosition();
    const std::size_t count = activeResynthSteps_.size();
    std::size_t& cursor = realtimeResynthCursor_;
    // The position is back at the start although the last step played was later than 1 s: the file
    // began again, so the steps do too.
    if (cursor > 0 && e < 0.15 && activeResynthSteps_[std::min(cursor, count) - 1].timeSeconds > 1.0) {
        cursor = 0;
        lastResynthAccentPos_ = -10;
    } else if ((cursor < count && (activeResynthSteps_[cursor].timeSeconds < e - 0.35 ||
                                   (cursor > 0 && activeResynthSteps_[cursor - 1].timeSeconds > e + 0.25))) ||
               (cursor >= count && activeResynthSteps_.back().timeSeconds > e + 0.25)) {
        cursor = firstResynthStepAtOrAfter(e); // a seek: skipped steps are not replayed
    }
    const double now = uptime();
    const double pitch = std::isnan(lastMelodyPitch_) ? 1.0 : std::clamp(lastMelodyPitch_, 0.6, 1.6);
    // Looks 25 ms ahead, about one timer interval, so a step due before the next tick sounds now
    // and not late.
    while (cursor < count && activeResynthSteps_[cursor].timeSeconds <= e + 0.025) {
        const ParsedMidiChordStep& step = activeResynthSteps_[cursor++];
        // A step 0.2 s or more overdue is skipped without sound, but the cursor still moves past
        // it.
        if (step.timeSeconds <= e - 0.2 || step.notes.empty()) {
            continue;
        }
        const MidiStepNote* top = &step.notes.front();
        for (const MidiStepNote& n : step.notes) {
            if (n.note > top->note) {
                top = &n;
            }
        }
        // The highest note leads: note 45 maps to 0 and note 87 to 1, and this drives both the
        // second chord argument and the onset's place.
        const double pn = std::clamp((top->note - 45) / 42.0, 0.0, 1.0);
        std::vector<std::pair<std::uint8_t, std::uint8_t>> notes;
        for (const MidiStepNote& n : step.notes) {
            notes.emplace_back(n.note, n.vel);
        }
        const double gain = waveAudioGateMode_ ? 0.94 * std::max(waveAudioEnvelope_, 0.55f) : 0.94;
        synth_.playMidiChord(notes, (pn - 0.5) * 0.72, gain);
        const double gap = step.timeSeconds - lastResynthAccentPos_;
        // Every chord played above sounds, but accents are thinned: 0.72 s apart for softer steps
        // (velocity up to 77), 0.42 s for louder ones.
        if (gap < (top->vel <= 77 ? 0.72 : 0.42)) {
            continue;
        }
        lastResynthAccentPos_ = step.timeSeconds;
        const auto k = static_cast<double>(++midiAccentStepCounter_);
        const double vn = std::min(top->vel / 127.0, 1.0);
        // Multiples of the golden ratio scatter the points evenly without a visible pattern. With
        // pn = 0.5, nx stays between 0.42 and 0.58.
        const double nx = std::clamp(0.18 + 0.64 * pn + 0.16 * (frac(0.6180339 * k) - 0.5), 0.16, 0.84);
        const double ny = std::clamp(
            0.15 + 0.21 * (0.6 * pn + 0.4 * (1 - vn)) + 0.08 * (frac(0.381966 * k) - 0.5), 0.13, 0.38);
        const double freq = 440 * std::pow(2.0, (top->note - 69) / 12.0) * pitch;
        const double strength = std::clamp(top->vel / 102.0, 0.82, 1.02);
        // Six semitones per band: note 69 gives 27 / 6 = 4. Notes 37 to 41 also land in band 0, as
        // the division rounds toward zero.
        const int band = top->note >= 84 ? 7 : (top->note <= 36 ? 0 : (top->note - 42) / 6);
        // Held to the end of the step, so the flow value, its time and the onset change as one.
        std::lock_guard guard(energyLock);
        latestMidiSoftFlow = std::max(latestMidiSoftFlow, static_cast<float>(0.54 * strength));
        latestMidiSoftFlowUptime = now;
        writeStepOnsetLocked(band, strength, nx, ny, freq, now);
    }
}
