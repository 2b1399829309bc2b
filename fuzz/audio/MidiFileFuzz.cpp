// Feeds arbitrary bytes to the Standard MIDI File reader: it must end, keep its events in time order
// with channel statuses only, give finite non-negative times and merge chord notes without duplicates.
// Run: fuzz_midi_file <corpus folder> fuzz/audio/corpus/midi_file -max_total_time=60
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shared/audio/StandardMidiFile.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = StandardMidiFile::read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!file) {
        return 0;
    }
    check(file->ticksPerUnit > 0);
    check(file->timeCode || !file->tempoSegments.empty());
    std::int64_t tick = 0;
    for (const auto& e : file->events) {
        check(e.tick >= tick && e.tick <= file->endTick);
        check(e.status >= 0x80 && e.status <= 0xef && e.data1 < 0x80 && e.data2 < 0x80);
        tick = e.tick;
    }
    const double duration = file->durationSeconds();
    check(std::isfinite(duration) && duration >= 0);
    double previous = 0;
    for (const auto& step : file->chordSteps()) {
        check(std::isfinite(step.timeSeconds) && step.timeSeconds >= previous && !step.notes.empty());
        previous = step.timeSeconds;
        for (std::size_t i = 0; i < step.notes.size(); ++i) {
            for (std::size_t j = i + 1; j < step.notes.size(); ++j) {
                check(step.notes[i].note != step.notes[j].note || step.notes[i].ch != step.notes[j].ch);
            }
        }
    }
    return 0;
}
