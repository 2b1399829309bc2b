#pragma once

#include "shared/audio/AudioGraph.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class MidiInstrument;

// Decoded audio of one schedule of a file, planar stereo at the file's own rate: frame 0 is the
// schedule's first frame. One writer (the decode worker) and one reader (the render thread); neither
// ever waits for the other.
class MusicFileStream {
public:
    MusicFileStream(double fileRate, std::int64_t capacityFrames);

    double fileRate() const { return fileRate_; }

    // ---- writer ----
    std::int64_t freeFrames() const;
    void write(const float* left, const float* right, std::int64_t frames);
    // No frame follows the ones written.
    void markEnd() { ended_.store(true, std::memory_order_release); }

    // ---- reader (render thread) ----
    std::int64_t written() const { return written_.load(std::memory_order_acquire); }
    bool ended() const { return ended_.load(std::memory_order_acquire); }
    // Frame `index` (absolute); valid for indexes in [consumed, written).
    float left(std::int64_t index) const { return left_[static_cast<std::size_t>(index & mask_)]; }
    float right(std::int64_t index) const { return right_[static_cast<std::size_t>(index & mask_)]; }
    // Frames before `index` may be overwritten.
    void releaseBefore(std::int64_t index) { consumed_.store(index, std::memory_order_release); }

    // Set by the render thread once every frame has been played.
    std::atomic<bool> playedBack{false};
    // Set by the worker once it has handed the end of the schedule to the main thread.
    std::atomic<bool> completionPosted{false};
    // Set by the owner when the schedule is dropped; the worker then stops.
    std::atomic<bool> cancelled{false};

private:
    double fileRate_;
    std::int64_t mask_;
    std::vector<float> left_;
    std::vector<float> right_;
    std::atomic<std::int64_t> written_{0};
    std::atomic<std::int64_t> consumed_{0};
    std::atomic<bool> ended_{false};
};

// One MIDI event of a sequence, at its time from the start of the file.
struct MidiTimedEvent {
    double seconds = 0;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

// The events of a MIDI file in time order, with its length; immutable once built.
struct MidiSequence {
    std::vector<MidiTimedEvent> events;
    double lengthSeconds = 0;
};

// Stereo frames the tap hands from the render thread to the analysis thread. Frames that find the
// ring full are dropped.
class MusicTapRing {
public:
    explicit MusicTapRing(std::int64_t capacityFrames);
    void write(const float* left, const float* right, int frames) noexcept; // render thread
    // Moves `frames` frames into the two arrays when that many are queued. Analysis thread.
    bool read(float* left, float* right, int frames);
    // Marks where the frames of a new tap begin. Main thread, while no tap writes.
    void beginSession() {
        sessionStart_.store(written_.load(std::memory_order_acquire), std::memory_order_release);
    }
    // Drops the frames queued before the current session. Reader's thread only.
    void dropEarlierSessions();

private:
    std::int64_t mask_;
    std::vector<float> left_;
    std::vector<float> right_;
    std::atomic<std::int64_t> written_{0};
    std::atomic<std::int64_t> read_{0};
    std::atomic<std::int64_t> sessionStart_{0};
};

// The music player's part of the audio graph, plugged into its music bus: a file player with one
// resampler for the file's rate and the varispeed, a MIDI sequencer driving a FluidSynth instrument,
// the music mixer's output volume and the tap after it. Every setter runs on the main thread and
// hands over through atomics; render() runs on the render thread and never waits or allocates.
class MusicRenderNode final : public AudioSourceNode {
public:
    explicit MusicRenderNode(double outputRate);
    ~MusicRenderNode() override;

    double outputRate() const { return outputRate_; }

    // ---- mixer ----
    void setOutputVolume(float volume) { outputVolume_.store(volume, std::memory_order_relaxed); }
    float outputVolume() const { return outputVolume_.load(std::memory_order_relaxed); }
    void setVarispeedRate(float rate) { varispeedRate_.store(rate, std::memory_order_relaxed); }
    void setSequencerRate(float rate) { sequencerRate_.store(rate, std::memory_order_relaxed); }
    // Frames after the mixer go to `ring` while one is set; none stops the tap.
    void setTap(MusicTapRing* ring);

    // ---- player ----
    // Replaces the schedule (none drops it) and stops the player.
    void schedule(std::shared_ptr<MusicFileStream> stream);
    void playPlayer() { playerPlaying_.store(true, std::memory_order_release); }
    void pausePlayer() { playerPlaying_.store(false, std::memory_order_release); }
    bool isPlayerPlaying() const { return playerPlaying_.load(std::memory_order_acquire); }
    // Seconds of the file played since the schedule began; none before the schedule's first block.
    bool playerTime(double& seconds) const;

    // ---- sequencer ----
    void setSequence(std::shared_ptr<const MidiSequence> sequence);
    void setInstrument(std::shared_ptr<MidiInstrument> instrument);
    bool hasInstrument() const { return instrument_ != nullptr; }
    void startSequencer() { sequencerPlaying_.store(true, std::memory_order_release); }
    void stopSequencer() { sequencerPlaying_.store(false, std::memory_order_release); }
    bool isSequencerPlaying() const { return sequencerPlaying_.load(std::memory_order_acquire); }
    void setSequencerPosition(double seconds);
    double sequencerPosition() const;

    void render(bool& isSilent, int frames, float* left, float* right) noexcept override;

private:
    template <typename T> void swapIn(std::atomic<T*>& slot, T* value);
    bool renderPlayer(int frames, float* left, float* right) noexcept;
    bool renderSequencer(int frames, float* left, float* right) noexcept;

    double outputRate_;
    std::atomic<float> outputVolume_{1.0f};
    std::atomic<float> varispeedRate_{1.0f};
    std::atomic<float> sequencerRate_{1.0f};
    std::atomic<std::uint64_t> renderSequence_{0}; // odd while a block renders
    std::atomic<MusicTapRing*> tap_{nullptr};

    // player: the schedule is held here on the main thread, read through the raw pointer
    std::shared_ptr<MusicFileStream> stream_;
    std::atomic<MusicFileStream*> renderStream_{nullptr};
    std::atomic<bool> playerPlaying_{false};
    std::atomic<double> playerSeconds_{0};
    std::atomic<bool> playerTimeValid_{false};
    std::atomic<std::uint64_t> scheduleCount_{
        0};                          // one more for every schedule (a new one may reuse an address)
    std::uint64_t lastSchedule_ = 0; // render thread
    double readPosition_ = 0;        // render thread, frames of the stream

    // sequencer
    std::shared_ptr<const MidiSequence> sequence_;
    std::shared_ptr<MidiInstrument> instrument_;
    std::atomic<const MidiSequence*> renderSequenceData_{nullptr};
    std::atomic<MidiInstrument*> renderInstrument_{nullptr};
    std::atomic<bool> sequencerPlaying_{false};
    std::atomic<double> sequencerSeconds_{0};
    std::atomic<std::uint64_t> seekRequest_{0};
    std::atomic<double> seekTarget_{0};
    std::uint64_t seekSeen_ = 0;                  // render thread
    std::size_t eventCursor_ = 0;                 // render thread
    std::atomic<std::uint64_t> sequenceCount_{0}; // one more for every new sequence or instrument
    std::uint64_t lastSequenceCount_ = 0;         // render thread
    bool wasSequencing_ = false;                  // render thread
    float lastVolume_ = 1.0f;                     // render thread

    std::vector<float> scratch_; // two planar blocks
};
