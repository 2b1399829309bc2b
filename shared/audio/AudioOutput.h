#pragma once

#include <memory>

// What an audio device plays: called on the device's render thread, which must never wait. Fills
// `frames` frames of `channels` interleaved 32-bit float samples in [-1, 1].
class AudioRenderSource {
public:
    virtual ~AudioRenderSource() = default;
    virtual void renderInterleaved(float* out, int frames, int channels) noexcept = 0;
};

enum class AudioOutputState {
    paused = 1,  // opened, the render callback is not called
    playing = 2, // the render callback runs
    lost = 3,    // the device went away (unplugged, server gone); only closing is left
};

// One opened output stream. It opens paused; destroying it closes the device, and once the destructor
// has returned the render callback is never called again. Main thread.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual double sampleRate() const = 0;
    virtual int channels() const = 0;
    // Unpauses; false when the device can't play.
    virtual bool start() = 0;
    virtual void pause() = 0;
    virtual AudioOutputState state() const = 0;
};

// Opens output streams on one kind of device. Main thread.
class AudioOutputBackend {
public:
    virtual ~AudioOutputBackend() = default;
    // A paused stream of two channels rendering from `source`; none when no device can be opened, which
    // callers treat like an output rate of 0.
    virtual std::unique_ptr<AudioOutput> open(AudioRenderSource& source) = 0;
};
