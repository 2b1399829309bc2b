/*
 * Parses a Standard MIDI File from bytes into one list of channel events and a map from ticks to
 * seconds. Each track is read in turn into shared event and tempo lists, which are then sorted by
 * tick, and the tempos become segments with their elapsed time summed up. The duration check and
 * the chord steps both convert ticks through those segments, so the segments must be built first.
 */
#include "shared/audio/StandardMidiFile.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <limits>

namespace {

// Big-endian read; the caller makes sure that four bytes exist from `at`. The casts to uint8_t
// stop bytes of 0x80 and above from being sign-extended.
std::uint32_t be32(std::string_view b, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3]));
}

// Needs b to be zero or more, which holds for deltas: they are built from at most 35 bits.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    return a > std::numeric_limits<std::int64_t>::max() - b ? std::numeric_limits<std::int64_t>::max()
                                                            : a + b;
}

// A cursor over one track. `at` never passes the end of `data`, so the unsigned difference
// data.size() - at cannot wrap.
struct TrackReader {
    std::string_view data;
    std::size_t at = 0;

    std::uint8_t byte(std::size_t i) const { return static_cast<std::uint8_t>(data[i]); }
    // A variable-length quantity: at most 5 bytes, never past the end.
    std::optional<std::int64_t> quantity() {
        // Each byte adds seven bits, and a set high bit means that another follows: 0x81 0x48
        // gives (1 << 7) | 0x48 = 200.
        std::int64_t value = 0;
        for (int i = 0; i < 5; ++i) {
            if (at >= data.size()) {
                return std::nullopt;
            }
            const std::uint8_t b = byte(at++);
            value = (value << 7) | (b & 0x7f);
            if ((b & 0x80) == 0) {
                return value;
            }
        }
        return value;
    }
    bool skip(std::int64_t count) {
        // A count that overruns the track moves the cursor to the end, so nothing more is read
        // from it.
        if (count < 0 || static_cast<std::uint64_t>(count) > data.size() - at) {
            at = data.size();
            return false;
        }
        at += static_cast<std::size_t>(count);
        return true;
    }
};

struct Tempo {
    std::int64_t tick;
    double microsecondsPerQuarter;
};

// Reads one track's events; returns the last tick reached.
std::int64_t readTrack(std::string_view chunk, std::vector<StandardMidiFile::Event>& events,
                       std::vector<Tempo>& tempos) {
    TrackReader r{chunk};
    std::int64_t tick = 0;
    // The last channel status, reused by events that leave theirs out; -1 until the track has one.
    // System and meta events leave it unchanged.
    int running = -1;
    while (r.at < chunk.size()) {
        const auto delta = r.quantity();
        if (!delta) {
            break;
        }
        tick = saturatingAdd(tick, *delta);
        if (r.at >= chunk.size()) {
            break;
        }
        // Only looked at here: a value below 0x80 is already the first data byte and must stay
        // unread for the running status.
        int status = r.byte(r.at);
        if (status >= 0x80) {
            ++r.at;
            if (status < 0xf0) {
                running = status;
            }
        } else if (running < 0) {
            ++r.at; // a data byte without any status before it
            continue;
        } else {
            status = running;
        }
        const bool twoData = (status >= 0x80 && status <= 0xbf) || (status >= 0xe0 && status <= 0xef) ||
                             (status >= 0xf1 && status <= 0xf6) || (status >= 0xf8 && status <= 0xfe);
        const bool oneData = status >= 0xc0 && status <= 0xdf;
        if (twoData || oneData) {
            const std::size_t count = twoData ? 2 : 1;
            // A message cut off by the end of the track is dropped, but its delta already counts
            // in the returned tick.
            if (chunk.size() - r.at < count) {
                break;
            }
            const std::uint8_t d1 = r.byte(r.at);
            const std::uint8_t d2 = twoData ? r.byte(r.at + 1) : 0;
            r.at += count;
            if (status < 0xf0) {
                events.push_back({tick, static_cast<std::uint8_t>(status),
                                  static_cast<std::uint8_t>(d1 & 0x7f),
                                  static_cast<std::uint8_t>(d2 & 0x7f)});
            }
            continue;
        }
        if (status == 0xf0 || status == 0xf7) {
            const auto length = r.quantity();
            if (!length || !r.skip(*length)) {
                break;
            }
            continue;
        }
        if (status == 0xff) {
            if (r.at >= chunk.size()) {
                break;
            }
            const std::uint8_t type = r.byte(r.at++);
            const auto length = r.quantity();
            if (!length) {
                break;
            }
            // The three bytes are big-endian microseconds per quarter note: 07 A1 20 is 500000.
            // Shorter values are raised to 50000. The cursor stays put, because the skip below
            // consumes the payload of every meta event.
            if (type == 0x51 && *length == 3 && chunk.size() - r.at >= 3) {
                const double us = (r.byte(r.at) << 16) | (r.byte(r.at + 1) << 8) | r.byte(r.at + 2);
                tempos.push_back({tick, std::max(us, 50000.0)});
            }
            if (!r.skip(*length)) {
                break;
            }
            continue;
        }
        break; // 0xf1...0xfe are handled above; nothing else is left
    }
    // Includes deltas before events that are not stored, so silence after the last note still
    // counts towards the length.
    return tick;
}

} // namespace

std::optional<StandardMidiFile> StandardMidiFile::read(std::string_view b) {
    if (b.size() < 14 || b.substr(0, 4) != "MThd") {
        return std::nullopt;
    }
    const std::uint32_t headerLength = be32(b, 4);
    // The header needs its six bytes of fields; a longer one is accepted and its extra bytes are
    // skipped. The size check above keeps b.size() - 8 from wrapping.
    if (headerLength <= 5 || b.size() - 8 < headerLength) {
        return std::nullopt;
    }
    const int trackCount = (static_cast<std::uint8_t>(b[10]) << 8) | static_cast<std::uint8_t>(b[11]);
    const auto d1 = static_cast<std::uint8_t>(b[12]);
    const auto d2 = static_cast<std::uint8_t>(b[13]);
    StandardMidiFile file;
    if ((d1 & 0x80) != 0) {
        if (d2 == 0) {
            return std::nullopt;
        }
        file.timeCode = true;
        // The high byte is a negative frame rate and the low byte the ticks per frame: 0xE7 is
        // -25, so with 40 ticks it gives 1000 ticks per second.
        file.ticksPerUnit = -static_cast<double>(static_cast<std::int8_t>(d1)) * d2;
    } else {
        file.ticksPerUnit = d1 * 256.0 + d2;
        if (file.ticksPerUnit == 0) {
            return std::nullopt;
        }
    }
    // The default of half a second per quarter note at tick 0 ensures that a first segment exists
    // even without tempo events.
    std::vector<Tempo> tempos{{0, 500000}};
    std::size_t at = 8 + headerLength;
    for (int t = 0; t < trackCount; ++t) {
        // A missing chunk or one of another type ends the reading; tracks read so far are kept.
        if (b.size() - at < 8 || b.substr(at, 4) != "MTrk") {
            break;
        }
        // Clamping the declared length to the bytes left keeps `at` within the data for the next
        // pass.
        const std::size_t length = std::min<std::size_t>(be32(b, at + 4), b.size() - at - 8);
        file.endTick = std::max(file.endTick, readTrack(b.substr(at + 8, length), file.events, tempos));
        at += 8 + length;
    }
    std::stable_sort(file.events.begin(), file.events.end(),
                     [](const Event& x, const Event& y) { return x.tick < y.tick; });
    // Stability keeps the default ahead of a tempo the file sets at tick 0, so the file's own
    // value replaces it below.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const Tempo& x, const Tempo& y) { return x.tick < y.tick; });
    if (!file.timeCode) {
        double elapsed = 0;
        std::int64_t lastTick = 0;
        double rate = 0.5 / file.ticksPerUnit;
        for (const Tempo& tempo : tempos) {
            if (tempo.tick > lastTick) {
                // The time up to a change runs at the old rate. At 480 ticks per quarter and the
                // default tempo, a change at tick 960 starts at 960 * 0.5 / 480 = 1 second.
                elapsed += rate * static_cast<double>(tempo.tick - lastTick);
                lastTick = tempo.tick;
            }
            rate = tempo.microsecondsPerQuarter / 1'000'000.0 / file.ticksPerUnit;
            const TempoSegment segment{lastTick, elapsed, rate};
            // Of several tempos at one tick the last wins, so start ticks stay strictly increasing
            // for the search in seconds().
            if (!file.tempoSegments.empty() && file.tempoSegments.back().startTick == lastTick) {
                file.tempoSegments.back() = segment;
            } else {
                file.tempoSegments.push_back(segment);
            }
        }
    }
    // A track longer than any music (or whose length is no number) is damaged.
    const double duration = file.durationSeconds();
    // Written as a negation so that a NaN duration is refused too.
    if (!(duration <= maxDurationSeconds)) {
        return std::nullopt;
    }
    return file;
}

double StandardMidiFile::seconds(std::int64_t tick) const {
    tick = std::max<std::int64_t>(tick, 0);
    if (timeCode) {
        return static_cast<double>(tick) / ticksPerUnit;
    }
    // Finds the first segment that starts after the tick; the one before it applies, so a tick
    // exactly on a change belongs to the new segment.
    auto next = std::upper_bound(tempoSegments.begin(), tempoSegments.end(), tick,
                                 [](std::int64_t t, const TempoSegment& s) { return t < s.startTick; });
    const TempoSegment& s = next == tempoSegments.begin() ? tempoSegments.front() : *(next - 1);
    return s.cumulativeSeconds + static_cast<double>(tick - s.startTick) * s.secondsPerTick;
}

std::vector<ParsedMidiChordStep> StandardMidiFile::chordSteps() const {
    std::vector<ParsedMidiChordStep> steps;
    // The notes of the last step, by channel and note number: a repeat is found at once.
    std::bitset<16 * 256> held;
    for (const Event& e : events) {
        // A note-on with velocity 0 means note-off, so it starts nothing.
        if ((e.status & 0xf0) != 0x90 || e.data2 == 0) {
            continue;
        }
        const double at = seconds(e.tick);
        const MidiStepNote note{e.data1, e.data2, static_cast<std::uint8_t>(e.status & 0x0f)};
        // One slot per channel and note: channel 2, note 60 gives 2 * 256 + 60 = 572.
        const std::size_t key = static_cast<std::size_t>(note.ch) * 256 + note.note;
        // Measured from the step's first note, so steps do not stretch: notes at 0, 30 and 60 ms
        // give one step with the first two and a new one at 60 ms. For a repeated note the first
        // velocity stays.
        if (!steps.empty() && std::abs(at - steps.back().timeSeconds) <= 0.045) {
            if (!held.test(key)) {
                held.set(key);
                steps.back().notes.push_back(note);
            }
            continue;
        }
        // Checked only when a new step is due, so the last allowed step can still take in notes
        // close to its start.
        if (steps.size() == maxChordSteps) {
            break;
        }
        held.reset();
        held.set(key);
        steps.push_back({at, {note}});
    }
    return steps;
}
