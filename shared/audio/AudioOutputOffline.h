#pragma once

#include "shared/audio/AudioOutput.h"

#include <vector>

// A device without hardware for deterministic tests and tools: nothing plays by itself, the caller pulls
// blocks from the stream on its own thread, which stands for the render thread.
class AudioOutputOfflineBackend final : public AudioOutputBackend {
public:
    class Stream final : public AudioOutput {
    public:
        Stream(AudioOutputOfflineBackend& owner, AudioRenderSource& source, double rate);
        ~Stream() override;
        double sampleRate() const override { return rate_; }
        int channels() const override { return 2; }
        bool start() override;
        void pause() override;
        AudioOutputState state() const override { return state_; }

        // Renders `frames` interleaved stereo frames when playing; silence and no render call otherwise.
        std::vector<float> pull(int frames);
        void markLost() { state_ = AudioOutputState::lost; }

    private:
        AudioOutputOfflineBackend& owner_;
        AudioRenderSource& source_;
        double rate_;
        AudioOutputState state_ = AudioOutputState::paused;
    };

    // The rate the next stream opens at; 0 or below makes open() fail.
    double openRate = 48000;
    // A start() of any stream fails while this is set.
    bool failStart = false;
    int openCount = 0;

    std::unique_ptr<AudioOutput> open(AudioRenderSource& source) override;
    // The stream opened last, while it is open.
    Stream* current() const { return current_; }

private:
    friend class Stream;
    Stream* current_ = nullptr;
};
