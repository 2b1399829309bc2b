/*
 * Mixes one decoded audio stream and one MIDI sequence into stereo blocks for the audio graph, and
 * copies the mixed result to an analysis tap. Samples flow from a decoder into a ring buffer,
 * through a resampling reader, then join the instrument's output under a ramped volume. Control
 * calls hand over streams, sequences, instruments and taps by swapping an atomic pointer and
 * waiting out a block in progress, so the render side takes no lock. Both rings use frame counters
 * that only grow and are masked into the arrays, with one side writing and the other reading.
 */
#include "shared/audio/MusicRenderNode.h"

#include "shared/audio/MidiInstrument.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <thread>

namespace {

// Ring capacities must be powers of two so that `index & mask_` can replace a modulo. Requests
// below 16, zero and negatives included, give 16; 1000 gives 1024.
std::int64_t powerOfTwoAtLeast(std::int64_t n) {
    return static_cast<std::int64_t>(
        std::bit_ceil(static_cast<std::uint64_t>(std::max<std::int64_t>(n, 16))));
}

// Catmull-Rom interpolation between y1 and y2 at t in [0, 1).
float cubic(float y0, float y1, float y2, float y3, float t) {
    // Coefficients of the cubic in t: at t = 0 the result is y1, and as t nears 1 it approaches
    // y2, so neighbouring segments join without a step.
    const float a = -0.5f * y0 + 1.5f * y1 - 1.5f * y2 + 0.5f * y3;
    const float b = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
    const float c = -0.5f * y0 + 0.5f * y2;
    return ((a * t + b) * t + c) * t + y1;
}

// Events are dispatched at the start of sub-blocks of this many frames.
constexpr int kSequencerSlice = 64;

} // namespace

// ---- MusicFileStream ----

MusicFileStream::MusicFileStream(double fileRate, std::int64_t capacityFrames)
    : fileRate_(fileRate), mask_(powerOfTwoAtLeast(capacityFrames) - 1),
      left_(static_cast<std::size_t>(mask_ + 1)), right_(static_cast<std::size_t>(mask_ + 1)) {}

// Frames stay occupied until the reader has released them, not merely until they have been played
// once, because interpolation looks one frame back.
std::int64_t MusicFileStream::freeFrames() const {
    return (mask_ + 1) -
           (written_.load(std::memory_order_acquire) - consumed_.load(std::memory_order_acquire));
}

// Doesn't check for room: the caller must pass no more than freeFrames(), or frames the reader
// still needs are overwritten.
void MusicFileStream::write(const float* left, const float* right, std::int64_t frames) {
    std::int64_t at = written_.load(std::memory_order_relaxed);
    for (std::int64_t i = 0; i < frames; ++i, ++at) {
        left_[static_cast<std::size_t>(at & mask_)] = left[i];
        right_[static_cast<std::size_t>(at & mask_)] = right[i];
    }
    // Published after the samples are in place; the release store keeps a reader from seeing the
    // new count before the data.
    written_.store(at, std::memory_order_release);
}

// ---- MusicTapRing ----

MusicTapRing::MusicTapRing(std::int64_t capacityFrames)
    : mask_(powerOfTwoAtLeast(capacityFrames) - 1), left_(static_cast<std::size_t>(mask_ + 1)),
      right_(static_cast<std::size_t>(mask_ + 1)) {}

// Runs inside the render call, so it never waits. A block that doesn't fit whole is dropped, and
// the samples already queued stay intact.
void MusicTapRing::write(const float* left, const float* right, int frames) noexcept {
    const std::int64_t at = written_.load(std::memory_order_relaxed);
    if ((mask_ + 1) - (at - read_.load(std::memory_order_acquire)) < frames) {
        return;
    }
    for (int i = 0; i < frames; ++i) {
        left_[static_cast<std::size_t>((at + i) & mask_)] = left[i];
        right_[static_cast<std::size_t>((at + i) & mask_)] = right[i];
    }
    written_.store(at + frames, std::memory_order_release);
}

// All or nothing: with fewer than `frames` queued it returns false and consumes nothing, so the
// caller can ask again later.
bool MusicTapRing::read(float* left, float* right, int frames) {
    const std::int64_t at = read_.load(std::memory_order_relaxed);
    if (written_.load(std::memory_order_acquire) - at < frames) {
        return false;
    }
    for (int i = 0; i < frames; ++i) {
        left[i] = left_[static_cast<std::size_t>((at + i) & mask_)];
        right[i] = right_[static_cast<std::size_t>((at + i) & mask_)];
    }
    read_.store(at + frames, std::memory_order_release);
    return true;
}

// Skips what was queued before the current session began, and must run on the reading side because
// it moves the read counter. It only moves forward: with a start of 5000, a reader at 4200 jumps
// to 5000 and one at 5600 stays.
void MusicTapRing::dropEarlierSessions() {
    const std::int64_t start = sessionStart_.load(std::memory_order_acquire);
    if (read_.load(std::memory_order_relaxed) < start) {
        read_.store(start, std::memory_order_release);
    }
}

// ---- MusicRenderNode ----

MusicRenderNode::MusicRenderNode(double outputRate)
    : outputRate_(outputRate > 0 ? outputRate : 48000),
      scratch_(static_cast<std::size_t>(AudioGraph::kMaxBlockFrames) * 2) {}

MusicRenderNode::~MusicRenderNode() = default;

// Once this returns, no block can still be using the old value, so the caller may release it. It
// relies on render() making `renderSequence_` odd on entry and even on exit, and must not be
// called from within render(), which would wait for itself.
template <typename T> void MusicRenderNode::swapIn(std::atomic<T*>& slot, T* value) {
    slot.store(value, std::memory_order_seq_cst);
    // A block that started before the swap may still use the old value: wait for it to end.
    const std::uint64_t seen = renderSequence_.load(std::memory_order_seq_cst);
    // An even count means no block is running, and the next one will load the new pointer. If 7 is
    // seen, block 7 may hold the old pointer, so the loop waits for the count to move on.
    if (seen % 2 == 1) {
        while (renderSequence_.load(std::memory_order_seq_cst) == seen) {
            std::this_thread::yield();
        }
    }
}

void MusicRenderNode::setTap(MusicTapRing* ring) {
    swapIn(tap_, ring);
}

void MusicRenderNode::schedule(std::shared_ptr<MusicFileStream> stream) {
    // Playback is stopped before the count and the pointer change. A block that catches the new
    // count with the old stream therefore resets its position but plays nothing, and the new
    // stream begins at frame 0.
    playerPlaying_.store(false, std::memory_order_release);
    playerTimeValid_.store(false, std::memory_order_release);
    scheduleCount_.fetch_add(1, std::memory_order_seq_cst);
    swapIn(renderStream_, stream.get());
    // The old stream is flagged and released only after the swap, when no block can be reading it.
    if (stream_) {
        stream_->cancelled.store(true);
    }
    stream_ = std::move(stream);
}

// Leaves `seconds` untouched when it returns false. The valid flag is read first because
// renderPlayer sets it after storing the time.
bool MusicRenderNode::playerTime(double& seconds) const {
    if (!playerTimeValid_.load(std::memory_order_acquire)) {
        return false;
    }
    seconds = playerSeconds_.load(std::memory_order_acquire);
    return true;
}

void MusicRenderNode::setSequence(std::shared_ptr<const MidiSequence> sequence) {
    sequenceCount_.fetch_add(1, std::memory_order_seq_cst);
    swapIn(renderSequenceData_, sequence.get());
    // Dropping the previous reference has to follow the swap, since the render side holds only a
    // raw pointer.
    sequence_ = std::move(sequence);
}

void MusicRenderNode::setInstrument(std::shared_ptr<MidiInstrument> instrument) {
    sequenceCount_.fetch_add(1, std::memory_order_seq_cst);
    swapIn(renderInstrument_, instrument.get());
    instrument_ = std::move(instrument);
}

// The request counter is raised last, so a block that notices the request also finds its target.
// The position is stored here as well, letting sequencerPosition() report the new place even while
// no blocks run. Negative times become 0.
void MusicRenderNode::setSequencerPosition(double seconds) {
    const double s = std::max(seconds, 0.0);
    seekTarget_.store(s, std::memory_order_release);
    sequencerSeconds_.store(s, std::memory_order_release);
    seekRequest_.fetch_add(1, std::memory_order_acq_rel);
}

double MusicRenderNode::sequencerPosition() const {
    return sequencerSeconds_.load(std::memory_order_acquire);
}

// Returns true if at least one frame came from the stream. On an early false the buffers are left
// untouched, and render() clears them.
bool MusicRenderNode::renderPlayer(int frames, float* left, float* right) noexcept {
    MusicFileStream* stream = renderStream_.load(std::memory_order_seq_cst);
    const std::uint64_t scheduleCount = scheduleCount_.load(std::memory_order_seq_cst);
    if (scheduleCount != lastSchedule_) {
        lastSchedule_ = scheduleCount;
        readPosition_ = 0;
    }
    if (stream == nullptr || !playerPlaying_.load(std::memory_order_acquire) ||
        stream->playedBack.load(std::memory_order_relaxed)) {
        return false;
    }
    // File frames advanced per output frame: a 44100 Hz file on a 48000 Hz output at rate 1 steps
    // by 0.91875. Changing the rate shifts speed and pitch together.
    const double step =
        stream->fileRate() / outputRate_ *
        static_cast<double>(std::clamp(varispeedRate_.load(std::memory_order_relaxed), 0.25f, 4.0f));
    const std::int64_t written = stream->written();
    const bool ended = stream->ended();
    auto frameAt = [&](std::int64_t index, bool right) -> float {
        if (index < 0 || index >= written) {
            return 0.0f; // before the start, or after the end of the file
        }
        return right ? stream->right(index) : stream->left(index);
    };
    bool wrote = false;
    int i = 0;
    for (; i < frames; ++i) {
        const auto base = static_cast<std::int64_t>(readPosition_);
        if (ended && base >= written) {
            stream->playedBack.store(true, std::memory_order_release);
            break;
        }
        // Interpolation reads up to base + 2. With 1000 frames written, 997 is the last base that
        // can play until more arrive; after the end of the file, 998 and 999 play too, with zeros
        // beyond them.
        if (!ended && base + 2 >= written) {
            break; // the decoder is behind: wait without moving the clock
        }
        const auto t = static_cast<float>(readPosition_ - static_cast<double>(base));
        left[i] = cubic(frameAt(base - 1, false), frameAt(base, false), frameAt(base + 1, false),
                        frameAt(base + 2, false), t);
        right[i] = cubic(frameAt(base - 1, true), frameAt(base, true), frameAt(base + 1, true),
                         frameAt(base + 2, true), t);
        readPosition_ += step;
        wrote = true;
    }
    for (; i < frames; ++i) {
        left[i] = 0;
        right[i] = 0;
    }
    // One frame before the read position is kept because the next block's first interpolation
    // reads base - 1.
    stream->releaseBefore(std::max<std::int64_t>(static_cast<std::int64_t>(readPosition_) - 1, 0));
    // Time is in seconds of the file, whatever the playback rate. The cap is needed because the
    // final step can carry the position past the last frame.
    playerSeconds_.store(std::min(readPosition_, static_cast<double>(std::max<std::int64_t>(written, 0))) /
                             stream->fileRate(),
                         std::memory_order_release);
    playerTimeValid_.store(true, std::memory_order_release);
    return wrote;
}

bool MusicRenderNode::renderSequencer(int frames, float* left, float* right) noexcept {
    const MidiSequence* sequence = renderSequenceData_.load(std::memory_order_seq_cst);
    MidiInstrument* instrument = renderInstrument_.load(std::memory_order_seq_cst);
    const bool playing = sequencerPlaying_.load(std::memory_order_acquire);
    double position = sequencerSeconds_.load(std::memory_order_acquire);
    // A new sequence or instrument starts from the programs and controllers in force at the position.
    const std::uint64_t sequenceCount = sequenceCount_.load(std::memory_order_seq_cst);
    bool resync = sequenceCount != lastSequenceCount_;
    lastSequenceCount_ = sequenceCount;
    const std::uint64_t seek = seekRequest_.load(std::memory_order_acquire);
    if (seek != seekSeen_) {
        seekSeen_ = seek;
        position = seekTarget_.load(std::memory_order_acquire);
        resync = true;
    }
    // Rebuilds the channel state for the new position by replaying earlier events, which must be
    // sorted by time. Note-off, note-on and key pressure (0x80, 0x90, 0xa0) are skipped, so old
    // notes aren't struck again. An event exactly at the position is left for the playing loop
    // below.
    if (resync) {
        eventCursor_ = 0;
        if (instrument != nullptr) {
            instrument->allNotesOff();
            instrument->reset();
        }
        if (sequence != nullptr) {
            while (eventCursor_ < sequence->events.size() &&
                   sequence->events[eventCursor_].seconds < position) {
                const MidiTimedEvent& e = sequence->events[eventCursor_++];
                const std::uint8_t kind = e.status & 0xf0;
                if (instrument != nullptr && kind != 0x80 && kind != 0x90 && kind != 0xa0) {
                    instrument->send(e.status, e.data1, e.data2);
                }
            }
        }
    }
    // Notes are released once, on the change from playing to stopped, rather than in each stopped
    // block.
    if (!playing) {
        if (wasSequencing_ && instrument != nullptr) {
            instrument->allNotesOff();
        }
        wasSequencing_ = false;
    } else {
        wasSequencing_ = true;
    }
    const double rate = std::clamp(sequencerRate_.load(std::memory_order_relaxed), 0.25f, 4.0f);
    // A stopped sequencer keeps rendering while the instrument still sounds, so the tails of notes
    // aren't cut off.
    const bool sounding = instrument != nullptr && (playing || instrument->isSounding());
    if (sounding) {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
    }
    for (int done = 0; done < frames; done += kSequencerSlice) {
        const int n = std::min(kSequencerSlice, frames - done);
        if (playing) {
            // The rate stretches sequence time only: 64 frames at 48000 Hz cover about 1.33 ms at
            // rate 1 and 2.67 ms at rate 2. Events before `end` are sent ahead of the slice's
            // audio, so they sound at most one slice early. The position advances even without an
            // instrument.
            const double end = position + n / outputRate_ * rate;
            if (sequence != nullptr) {
                while (eventCursor_ < sequence->events.size() &&
                       sequence->events[eventCursor_].seconds < end) {
                    const MidiTimedEvent& e = sequence->events[eventCursor_++];
                    if (instrument != nullptr) {
                        instrument->send(e.status, e.data1, e.data2);
                    }
                }
            }
            position = end;
        }
        if (sounding) {
            instrument->renderAdding(n, left + done, right + done);
        }
    }
    if (playing) {
        // A seek asked for while this block ran wins over the position it reached.
        if (seekRequest_.load(std::memory_order_acquire) == seekSeen_) {
            sequencerSeconds_.store(position, std::memory_order_release);
        }
    }
    return sounding;
}

void MusicRenderNode::render(bool& isSilent, int frames, float* left, float* right) noexcept {
    // Makes the count odd for the whole block; each path out must reach the matching increment at
    // the end, or swapIn would wait forever.
    renderSequence_.fetch_add(1, std::memory_order_seq_cst);
    float* midiL = scratch_.data();
    float* midiR = midiL + AudioGraph::kMaxBlockFrames;
    // Each half of the scratch buffer holds kMaxBlockFrames, so a longer request is cut to that.
    frames = std::min(frames, AudioGraph::kMaxBlockFrames);
    const bool player = renderPlayer(frames, left, right);
    const bool midi = renderSequencer(frames, midiL, midiR);
    if (!player) {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
    }
    if (midi) {
        for (int i = 0; i < frames; ++i) {
            left[i] += midiL[i];
            right[i] += midiR[i];
        }
    }
    // The mixer's volume, ramped over the block so a change makes no click.
    const float target = outputVolume_.load(std::memory_order_relaxed);
    const float from = lastVolume_;
    // Updated in silent blocks too, so a volume changed during silence applies in full when sound
    // returns.
    lastVolume_ = target;
    if (player || midi) {
        for (int i = 0; i < frames; ++i) {
            // Going from 0 to 1 over four frames gives 0.25, 0.5, 0.75 and 1, so the last frame
            // lands on the target and the next block continues from there.
            const float g = from + (target - from) * static_cast<float>(i + 1) / static_cast<float>(frames);
            left[i] *= g;
            right[i] *= g;
        }
    }
    // The tap receives the mix after the volume, and silent blocks as well, so its frame count
    // keeps pace with the output as long as the ring has room.
    if (MusicTapRing* tap = tap_.load(std::memory_order_seq_cst)) {
        tap->write(left, right, frames);
    }
    isSilent = !player && !midi;
    renderSequence_.fetch_add(1, std::memory_order_seq_cst);
}
